#pragma once

#include <string>

#include "platform/pc/pc.h"
#include "platform/terminal/palette.h"

namespace voltab::terminal {

// The screen's rows 1 to `cursor_row` as text for the normal terminal after the program ends:
// UTF-8, colours as SGR in the screen's colour mode (where it shows the terminal's sixteen or
// eight, as ANSI numbers with black background and light grey text in the terminal's own
// colours), trailing blanks trimmed, each row ended by a line end except the cursor's own row
// when it is empty, and a reset at the end.
std::string final_rows_text(const pc::Pc& pc, int cursor_row, ColorMode mode = ColorMode::sixteen);

}  // namespace voltab::terminal
