#include <algorithm>
#include <string>

#include "core/tones.h"
#include "dos/data_segment.h"
#include "dos/dos_functions.h"
#include "platform/pc/layout.h"
#include "report/drive_report.h"
#include "report/report_texts.h"
#include "window/colours.h"

namespace voltab::report {

namespace {

constexpr uint8_t open_read_only = 0x00;
constexpr uint16_t error_file_not_found = 2;
constexpr uint16_t error_failed_on_int24 = 83;  // the drive faulted; int 24h failed the call
constexpr uint8_t class_temporary = 2;          // of 59h: it should go away (no answer now)

// After a call failed with `code`: whether its drive did not answer for now (DOS 59h's class
// "temporary situation"), rather than failed otherwise or lost its directory.
bool drive_answers_not_now(pc::Pc& pc, uint16_t code) {
    if (code != error_failed_on_int24) {
        return false;
    }
    pc.regs.ax.set_h(dos::dos_function::extended_error);
    pc.regs.bx.x = 0;
    pc.interrupt(dos::dos_interrupt);
    return pc.regs.bx.h() == class_temporary;
}

// "drive U:" of the path's drive, or "its drive" for a path without one.
std::string drive_of(const std::string& path) {
    return path.size() >= 2 && path[1] == ':' ? "drive " + path.substr(0, 2)
                                              : std::string("its drive");
}

// The file's failure, framed by empty lines at the cursor after the attention tone.
void print_file_message(core::System& sys, const std::string& message) {
    core::sound(sys.pc, core::no_meaning_tone);
    sys.console.print("");
    sys.console.print("");
    sys.console.print(message);
    sys.console.print("");
    sys.console.print("");
}

std::string failure_text(std::string_view what, uint16_t code) {
    return std::string(what) + dos_error_reason(code) + " (DOS error " + std::to_string(code) +
           ").";
}

void close_file(pc::Pc& pc, uint16_t handle) {
    pc.regs.ax.set_h(dos::dos_function::close);
    pc.regs.bx.x = handle;
    pc.interrupt(dos::dos_interrupt);
}

}  // namespace

std::string dos_error_reason(uint16_t code) {
    switch (code) {
        case 1:
            return "invalid function";
        case 2:
            return "file not found";
        case 3:
            return "path not found";
        case 4:
            return "too many open files";
        case 5:
            return "access denied";
        case 6:
            return "invalid handle";
        case 12:
            return "invalid access code";
        case 15:
            return "invalid drive";
        case 21:
            return "drive not ready";
        case 30:
            return "read fault";
        case 31:
            return "general failure";
        case 83:
            return "the drive failed";
        default:
            return "DOS refused";
    }
}

NotesLoad load_drive_notes(core::System& sys) {
    pc::Pc& pc = sys.pc;
    const uint16_t data = pc::layout::program_data;
    const std::string& name = sys.data.data_file_path;
    size_t length = std::min(name.size(), size_t(dos::data_segment::notes_name_size - 1));
    pc.memory.write_string(data, dos::data_segment::notes_name, name.substr(0, length));
    pc.memory.write8(data, uint16_t(dos::data_segment::notes_name + length), 0);

    pc.regs.ax.set(dos::dos_function::open, open_read_only);
    pc.regs.ds = data;
    pc.regs.dx.x = dos::data_segment::notes_name;
    pc.interrupt(dos::dos_interrupt);
    if (pc.regs.carry()) {
        uint16_t code = pc.regs.ax.x;
        sys.report.notes_error = code;
        if (drive_answers_not_now(pc, code)) {
            return NotesLoad::stale;
        }
        print_file_message(sys, code == error_file_not_found
                                    ? std::string(text::notes_missing)
                                    : failure_text(text::notes_not_opened, code));
        return NotesLoad::failed;
    }
    const uint16_t handle = pc.regs.ax.x;

    NotesReader reader;
    while (!reader.done()) {
        pc.regs.ax.set_h(dos::dos_function::read);
        pc.regs.bx.x = handle;
        pc.regs.cx.x = dos::data_segment::notes_buffer_size;
        pc.regs.ds = data;
        pc.regs.dx.x = dos::data_segment::notes_buffer;
        pc.interrupt(dos::dos_interrupt);
        if (pc.regs.carry()) {
            uint16_t code = pc.regs.ax.x;
            close_file(pc, handle);
            sys.report.notes_error = code;
            if (drive_answers_not_now(pc, code)) {
                return NotesLoad::stale;
            }
            print_file_message(sys, failure_text(text::notes_not_read, code));
            return NotesLoad::failed;
        }
        uint16_t count = std::min(pc.regs.ax.x, dos::data_segment::notes_buffer_size);
        if (count == 0) {
            reader.finish();
            break;
        }
        for (uint16_t i = 0; i < count && !reader.done(); ++i) {
            reader.feed(pc.memory.read8(data, uint16_t(dos::data_segment::notes_buffer + i)));
        }
    }
    close_file(pc, handle);
    sys.report.notes_error = 0;
    sys.report.drive_notes = reader.notes();
    return NotesLoad::read;
}

void tell_notes_stale(core::System& sys, int row) {
    if (row > last_usable_row + 1) {
        return;  // the report has no row left
    }
    sys.console.set_colors(colour::yellow, colour::black);
    sys.console.locate(row, 1);
    sys.console.print(std::string(text::notes_not_read) + drive_of(sys.data.data_file_path) +
                          std::string(text::notes_stale_tail),
                      console::LineEnd::no);
    sys.console.set_colors(colour::bright_white, colour::black);
}

}  // namespace voltab::report
