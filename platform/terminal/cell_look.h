#pragma once

#include <cstdint>

#include "platform/pc/video_adapter.h"

namespace voltab::terminal {

// How many colours the host terminal offers for text.
enum class ColorDepth { eight, sixteen };

// Terminal colour numbers (ANSI order: 0 black, 1 red, 2 green, 3 yellow, 4 blue, ...).
inline constexpr uint8_t ansi_black = 0;
inline constexpr uint8_t ansi_white = 7;

// What one text cell looks like on the host: the glyph, terminal colours and attributes.
struct CellLook {
    char32_t glyph = U' ';
    uint8_t fg = ansi_white;  // 0-15 on a sixteen-colour terminal, 0-7 on an eight-colour one
    uint8_t bg = ansi_black;  // 0-7
    bool bold = false;
    bool blink = false;
    bool underline = false;
    bool reverse = false;
    friend bool operator==(const CellLook&, const CellLook&) = default;
};

// CGA colour 0-15 to the terminal's colour number (CGA 1 blue, 4 red, 6 brown/yellow).
uint8_t cga_to_ansi(uint8_t cga);

// A cell (CP437 character, attribute byte) as shown on the adapter. Invisible text becomes a
// blank, so that foreground and background never have to share one colour.
CellLook look_of(uint8_t ch, uint8_t attr, pc::Adapter adapter, ColorDepth depth);

// The colour pair that shows `look`: 1 + bg x colours + fg. Never 0, and fits 64 pairs on an
// eight-colour terminal and 129 on a sixteen-colour one.
int pair_number(const CellLook& look, ColorDepth depth);
int pairs_needed(ColorDepth depth);

}  // namespace voltab::terminal
