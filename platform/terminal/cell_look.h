#pragma once

#include <cstdint>

#include "platform/pc/video_adapter.h"
#include "platform/terminal/glyph_set.h"
#include "platform/terminal/palette.h"

namespace voltab::terminal {

// CGA colour numbers of the colours a cell falls back on.
inline constexpr uint8_t cga_black = 0;
inline constexpr uint8_t cga_light_grey = 7;
inline constexpr uint8_t cga_bright_white = 15;

// What one text cell looks like on the host: the glyph, its colours as CGA colour numbers
// (the terminal's own numbers for them depend on its ColorMode) and attributes.
struct CellLook {
    char32_t glyph = U' ';        // the character, or with line_drawing its key in acsc
    bool line_drawing = false;    // from the terminal's line-drawing set
    uint8_t fg = cga_light_grey;  // 0-15; 0-7 in ColorMode::eight
    uint8_t bg = cga_black;       // 0-7
    bool bold = false;
    bool blink = false;
    bool underline = false;
    bool reverse = false;
    friend bool operator==(const CellLook&, const CellLook&) = default;
};

// A cell (CP437 character, attribute byte) as shown on the adapter, its glyph as `glyphs`
// draws it. Invisible text becomes a blank, so that foreground and background never have to
// share one colour. The mono adapter is light grey on black, intense in bright white where
// the mode shows the CGA's colours and in bold where it shows the terminal's.
CellLook look_of(uint8_t ch, uint8_t attr, pc::Adapter adapter, ColorMode mode,
                 const GlyphSet& glyphs = GlyphSet::unicode());

// The colour pair that shows `look`: 1 + bg x colours + fg, below pairs_needed(mode).
int pair_number(const CellLook& look, ColorMode mode);

}  // namespace voltab::terminal
