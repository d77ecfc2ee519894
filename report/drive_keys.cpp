#include "core/tones.h"
#include "core/wait_key.h"
#include "dos/drive_calls.h"
#include "help/help.h"
#include "report/drive_report.h"
#include "report/report_texts.h"
#include "window/colours.h"

namespace voltab::report {

namespace {

constexpr int16_t change_drive_and_directory = 2;
constexpr uint8_t space_key = ' ';
constexpr uint8_t enter_key = '\r';

void no_meaning(core::System& sys) {
    core::sound(sys.pc, core::no_meaning_tone);
}

bool at_first_entry(const ReportState& r) {
    return r.pointer_entry == 0;
}
bool at_last_entry(const ReportState& r) {
    return r.pointer_entry == r.shown_count - 1;
}

void move_pointer_to(core::System& sys, int entry) {
    ReportState& r = sys.report;
    erase_pointer(sys);
    r.pointer_entry = entry;
    r.pointer_row = r.entry_rows[size_t(entry)];
    draw_pointer(sys);
}

// The pointer keys; with no line on the screen every one of them has no meaning.
void pointer_key(core::System& sys, uint8_t scan) {
    ReportState& r = sys.report;
    if (r.shown_count == 0) {
        no_meaning(sys);
        return;
    }
    switch (scan) {
        case pc::scan::up:
            if (at_first_entry(r)) {
                no_meaning(sys);
            } else {
                move_pointer_to(sys, r.pointer_entry - 1);
            }
            return;
        case pc::scan::down:
            if (at_last_entry(r)) {
                no_meaning(sys);
            } else {
                move_pointer_to(sys, r.pointer_entry + 1);
            }
            return;
        case pc::scan::pgup:
            if (at_first_entry(r)) {
                no_meaning(sys);
            } else {
                move_pointer_to(sys, 0);
            }
            return;
        case pc::scan::pgdn:
            if (at_last_entry(r)) {
                no_meaning(sys);
            } else {
                move_pointer_to(sys, r.shown_count - 1);
            }
            return;
        default:
            no_meaning(sys);
            return;
    }
}

// Enter and Right: the drive under the pointer.
core::Place select_under_pointer(core::System& sys) {
    const ReportState& r = sys.report;
    if (r.shown_count == 0) {
        no_meaning(sys);
        return core::Place::drive_key_loop;
    }
    return select_drive(sys, r.drive_list[size_t(r.pointer_entry)]);
}

std::string upper_cased(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = char(c - 'a' + 'A');
        }
    }
    return text;
}

}  // namespace

void draw_pointer(core::System& sys) {
    const ReportState& r = sys.report;
    if (r.shown_count > 0) {
        sys.console.locate(r.pointer_row, 1);
        sys.console.set_colors(colour::blinking(colour::bright_white), colour::black);
        sys.console.print(text::pointer);
    }
    sys.console.set_colors(colour::bright_white, colour::black);
}

void erase_pointer(core::System& sys) {
    const ReportState& r = sys.report;
    sys.console.set_colors(colour::bright_white, colour::black);
    if (r.shown_count > 0) {
        sys.console.locate(r.pointer_row, 1);
        sys.console.print(" ");
    }
}

core::Place drive_key_loop(core::System& sys) {
    for (;;) {
        uint8_t ch = 0;
        uint8_t scan = 0;
        core::wait_raw_key(sys, ch, scan);
        if (ch == space_key) {
            sys.console.clear_screen();
            return core::Place::main_screen;
        }
        if (ch == 0) {
            switch (scan) {
                case pc::scan::f1:
                    help::show_help_level_2(sys);
                    continue;
                case pc::scan::f10:
                    return core::Place::terminate_logged;
                case pc::scan::f2:
                    return core::Place::space_from_list;
                case pc::scan::right: {
                    core::Place next = select_under_pointer(sys);
                    if (next != core::Place::drive_key_loop) {
                        return next;
                    }
                    continue;
                }
                default:
                    pointer_key(sys, scan);
                    continue;
            }
        }
        if (ch == enter_key) {
            core::Place next = select_under_pointer(sys);
            if (next != core::Place::drive_key_loop) {
                return next;
            }
            continue;
        }
        int letter = core::upper_case_code(ch);
        if (letter >= 'A' && letter <= 'Z') {
            int d = core::drive_number(char(letter));
            if (sys.report.drive_paths[size_t(d)].empty()) {
                no_meaning(sys);
                continue;
            }
            core::Place next = select_drive(sys, d);
            if (next != core::Place::drive_key_loop) {
                return next;
            }
            continue;
        }
        no_meaning(sys);
    }
}

core::Place select_drive(core::System& sys, int drive) {
    ReportState& r = sys.report;
    std::string path = upper_cased(r.drive_paths[size_t(drive)]);
    int16_t call_drive =
        path.find(':') != std::string::npos ? int16_t(core::drive_number(path[0])) : 0;
    path.push_back('\0');
    int16_t function = change_drive_and_directory;
    int16_t error = 0;
    dos::drive_directory_call(sys.pc, function, call_drive, path, error);
    if (error != 0) {
        if (handle_drive_error(sys, error) == DriveErrorOutcome::fatal) {
            return core::Place::final_exit;
        }
        // The drive is gone since the scan: the list stays, the pointer goes back to its top.
        sys.console.set_colors(colour::bright_white, colour::blue);
        sys.console.locate(key_line_row, 1);
        sys.console.print(text::list_key_line, console::LineEnd::no);
        erase_pointer(sys);
        r.pointer_entry = 0;
        r.pointer_row = r.shown_count > 0 ? r.entry_rows[0] : first_list_row;
        draw_pointer(sys);
        return core::Place::drive_key_loop;
    }
    core::sound(sys.pc, core::attention_tone);
    return core::Place::drive_report_notes;
}

}  // namespace voltab::report
