#include "report/report_screen.h"

#include <algorithm>

#include "report/drive_report.h"
#include "video/video.h"
#include "window/colours.h"
#include "window/window.h"

namespace voltab::report {

namespace {
constexpr size_t screen_columns = video::screen_columns;
constexpr int16_t blank = ' ';
}  // namespace

std::string directory_of(const std::string& path) {
    size_t end = path.find('\0');
    return end == std::string::npos ? path : path.substr(0, end);
}

int rows_for_line(size_t lead_length, size_t note_length) {
    // The move to the note column ends the line when the cursor stands at or past it.
    size_t rows_before_note = 0;
    if (lead_length + 1 >= size_t(note_column)) {
        rows_before_note = lead_length / screen_columns + 1;
    }
    // A text that reaches column 80 may leave the cursor on the next row before the line end.
    size_t note_rows = (size_t(note_column) - 1 + note_length) / screen_columns + 1;
    return int(rows_before_note + note_rows);
}

void blank_rows(core::System& sys, int first_row, int end_row) {
    first_row = std::max(first_row, current_line_row);
    end_row = std::min(end_row, overflow_row + 1);
    if (end_row > first_row) {
        video::QFILL(sys.pc, int16_t(first_row), 1, int16_t(end_row - first_row),
                     int16_t(screen_columns), blank,
                     window::make_attribute(colour::light_grey, colour::black));
    }
}

}  // namespace voltab::report
