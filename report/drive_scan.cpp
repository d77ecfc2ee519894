#include <algorithm>

#include "core/wait_key.h"
#include "dos/drive_calls.h"
#include "report/drive_report.h"
#include "report/report_screen.h"
#include "report/report_texts.h"
#include "window/colours.h"
#include "window/window.h"

namespace voltab::report {

namespace {

constexpr int16_t get_current_directory = 1;
constexpr int16_t default_drive = 0;
constexpr size_t directory_buffer_length = 65;
constexpr uint8_t space_key = ' ';

// The current directory of `drive` (0 = default), and the default drive after the call.
std::string current_directory(core::System& sys, int drive, int16_t& default_out, int16_t& error) {
    int16_t function = get_current_directory;
    default_out = int16_t(drive);
    std::string path(directory_buffer_length, ' ');
    dos::drive_directory_call(sys.pc, function, default_out, path, error);
    return directory_of(path);
}

const std::string& table_entry(const core::DriveTable& table, int drive) {
    static const std::string none;
    return drive >= core::first_drive && drive <= core::last_drive ? table[size_t(drive)] : none;
}

void print_key_line(core::System& sys, std::string_view line) {
    sys.console.set_colors(colour::bright_white, colour::blue);
    sys.console.locate(key_line_row, 1);
    sys.console.print(line, console::LineEnd::no);
}

// After a drive change the old report is still on the screen: blank it, so that no text of
// the former lines (a longer note, a drive no longer listed) stays behind the new ones.
void blank_old_report(core::System& sys) {
    blank_rows(sys, current_line_row, sys.report.report_end_row);
}

// Steps 3 to 9; `over_old_report` after a drive change.
core::Place report_from_notes(core::System& sys, bool over_old_report) {
    const NotesLoad notes = load_drive_notes(sys);
    if (notes == NotesLoad::failed) {
        return core::Place::final_exit;
    }
    sys.report.notes_stale = notes == NotesLoad::stale;
    if (over_old_report) {
        blank_old_report(sys);
    }
    const bool list_variant = !sys.space_request;
    console::Console& con = sys.console;
    ReportState& r = sys.report;

    con.locate(current_line_row, 1);
    int16_t current = 0;
    int16_t ignored_error = 0;
    std::string directory = current_directory(sys, default_drive, current, ignored_error);
    if (list_variant) {
        con.print(table_entry(sys.data.drive_roots, current) + directory, console::LineEnd::no);
        con.print(text::current_mark, console::LineEnd::no);
        con.move_to_column(note_column);
        con.print(note_text(table_entry(r.drive_notes, current)));
    }
    // A current line too long for row 4 ran on below it: the list starts on row 5 all the
    // same, written over what ran on.

    print_key_line(sys, text::scan_key_line);
    con.locate(first_list_row, 1);
    if (!drive_scan(sys, list_variant)) {
        return core::Place::final_exit;
    }
    if (!list_variant) {
        return core::Place::space_analysis;
    }

    r.report_end_row = con.row();
    if (r.drive_count == 0) {
        con.set_colors(colour::bright_white, colour::black);
        con.locate(first_list_row, 1);
        con.print(text::no_drive);
        r.report_end_row = con.row();
    } else if (r.shown_count < r.drive_count) {
        con.set_colors(colour::bright_white, colour::black);
        con.locate(overflow_row, 1);
        const int not_listed = r.drive_count - r.shown_count;
        con.print(" " + std::to_string(not_listed), console::LineEnd::no);
        con.print(not_listed == 1 ? text::more_drive_tail : text::more_drives_tail,
                  console::LineEnd::no);
        r.report_end_row = overflow_row + 1;
    }
    if (r.notes_stale) {
        tell_notes_stale(sys, r.report_end_row);
        r.report_end_row = std::min(r.report_end_row + 1, overflow_row + 1);
    }
    print_key_line(sys, text::list_key_line);
    r.pointer_entry = 0;
    r.pointer_row = r.shown_count > 0 ? r.entry_rows[0] : first_list_row;
    draw_pointer(sys);
    return core::Place::drive_key_loop;
}

}  // namespace

core::Place run_drive_report(core::System& sys) {
    window::close_window(sys.pc, sys.console, sys.windows);
    sys.console.set_colors(colour::bright_white, colour::black);
    return report_from_notes(sys, false);
}

core::Place run_drive_report_from_notes(core::System& sys) {
    return report_from_notes(sys, true);
}

void pause_scan(core::System& sys) {
    uint8_t ch = 0;
    uint8_t scan = 0;
    if (!core::read_key_now(sys, ch, scan) || ch != space_key) {
        return;
    }
    console::Console& con = sys.console;
    const int row = con.row();
    con.set_colors(colour::blinking(colour::bright_white), colour::blue);
    con.locate(key_line_row, 1);
    con.print(text::pause_mark, console::LineEnd::no);
    core::wait_raw_key(sys, ch, scan);
    print_key_line(sys, text::scan_key_line);
    con.locate(row, 1);
}

bool drive_scan(core::System& sys, bool list_variant) {
    ReportState& r = sys.report;
    console::Console& con = sys.console;
    r.drive_count = 0;
    r.shown_count = 0;
    r.last_list_row = first_list_row - 1;
    bool list_full = false;
    for (int d = core::first_listed_drive; d <= core::last_drive; ++d) {
        pause_scan(sys);
        int16_t default_drive_out = 0;
        int16_t error = 0;
        std::string directory = current_directory(sys, d, default_drive_out, error);
        if (error != 0) {
            if (handle_drive_error(sys, error) == DriveErrorOutcome::fatal) {
                return false;
            }
            continue;
        }
        const std::string& note = r.drive_notes[size_t(d)];
        con.set_colors(note_colour(note), colour::black);
        std::string path = sys.data.drive_roots[size_t(d)] + directory;
        if (list_variant && !list_full) {
            std::string lead = " " + path;
            std::string_view shown_note = note_text(note);
            if (con.row() + rows_for_line(lead.size(), shown_note.size()) - 1 <= last_usable_row) {
                r.entry_rows[size_t(r.shown_count++)] = con.row();
                con.print(lead, console::LineEnd::no);
                con.move_to_column(note_column);
                con.print(shown_note);
            } else {
                // Lines past this one would scroll the list away from its pointer rows.
                list_full = true;
            }
        }
        r.drive_paths[size_t(d)] = path;
        r.drive_list[size_t(r.drive_count++)] = d;
        r.last_list_row = first_list_row - 1 + r.drive_count;
    }
    return true;
}

}  // namespace voltab::report
