#include <algorithm>
#include <string>

#include "core/tones.h"
#include "dos/data_segment.h"
#include "dos/dos_functions.h"
#include "platform/pc/layout.h"
#include "report/drive_report.h"
#include "report/report_texts.h"

namespace voltab::report {

namespace {

constexpr uint8_t open_read_only = 0x00;
constexpr uint16_t error_file_not_found = 2;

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

bool load_drive_notes(core::System& sys) {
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
        print_file_message(sys, code == error_file_not_found
                                    ? std::string(text::notes_missing)
                                    : failure_text(text::notes_not_opened, code));
        return false;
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
            print_file_message(sys, failure_text(text::notes_not_read, code));
            return false;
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
    return true;
}

}  // namespace voltab::report
