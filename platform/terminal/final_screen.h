#pragma once

#include <string>

#include "platform/pc/pc.h"
#include "platform/terminal/glyph_set.h"
#include "platform/terminal/palette.h"

namespace voltab::terminal {

// The screen's rows 1 to `cursor_row` as text for the normal terminal after the program ends:
// the glyphs as `glyphs` draws them (line-drawing ones between its switches), colours as SGR in the
// screen's colour mode (the terminal's sixteen where the screen had eight), foreground and
// background always given, so that the rows read on any theme of the terminal's, and never more
// than 10 parameters to an SGR; trailing blanks on black trimmed, each row ended by a line end
// except the cursor's own row when it is empty, and a reset at the end.
std::string final_rows_text(const pc::Pc& pc, int cursor_row, ColorMode mode = ColorMode::sixteen,
                            const GlyphSet& glyphs = GlyphSet::unicode());

}  // namespace voltab::terminal
