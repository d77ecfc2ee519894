#pragma once

#include <string>
#include <string_view>

#include "core/system.h"

// Small helpers shared by the report's screens.
namespace voltab::report {

// The directory that DOS wrote into a path of blanks: what precedes the first byte 0, or the
// whole string when DOS wrote none.
std::string directory_of(const std::string& path);

// The rows a drive line needs: `lead` from column 1, the move to the note column, the note
// text and the line end. Counted generously, so that a line said to fit never scrolls.
int rows_for_line(size_t lead_length, size_t note_length);

// Blanks whole rows from `first_row` up to, not including, `end_row`, within the report's
// rows 4 to 24. The cursor does not move.
void blank_rows(core::System& sys, int first_row, int end_row);

}  // namespace voltab::report
