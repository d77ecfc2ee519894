#include "platform/terminal/cell_look.h"

#include <array>

#include "platform/terminal/cp437.h"

namespace voltab::terminal {

namespace {

constexpr std::array<uint8_t, 8> cga_order = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr uint8_t attr_blink = 0x80;
constexpr uint8_t attr_intense = 0x08;
constexpr uint8_t mono_colour_bits = 0x77;
constexpr uint8_t mono_reverse = 0x70;
constexpr uint8_t mono_underline = 0x01;

bool is_blank_code(uint8_t ch) {
    return ch == 0x00 || ch == 0x20 || ch == 0xFF;
}

char32_t glyph_of(uint8_t ch) {
    return is_blank_code(ch) ? U' ' : cp437_to_unicode(ch);
}

CellLook mono_look(uint8_t ch, uint8_t attr) {
    CellLook look;
    if ((attr & mono_colour_bits) == 0) {
        return look;  // 00h, 08h, 80h, 88h: nothing shows
    }
    look.glyph = glyph_of(ch);
    look.blink = (attr & attr_blink) != 0;
    look.bold = (attr & attr_intense) != 0;
    look.reverse = (attr & mono_colour_bits) == mono_reverse;
    look.underline = (attr & 0x07) == mono_underline;
    return look;
}

}  // namespace

uint8_t cga_to_ansi(uint8_t cga) {
    return uint8_t(cga_order[cga & 7] | (cga & 8));
}

CellLook look_of(uint8_t ch, uint8_t attr, pc::Adapter adapter, ColorDepth depth) {
    if (adapter == pc::Adapter::mono) {
        return mono_look(ch, attr);
    }
    uint8_t fg_cga = attr & 0x0F;
    uint8_t bg_cga = (attr >> 4) & 0x07;
    CellLook look;
    look.bg = cga_to_ansi(bg_cga);
    if (fg_cga == bg_cga) {
        look.fg = look.bg == ansi_white ? ansi_black : ansi_white;
        return look;  // text in the background's colour
    }
    look.glyph = glyph_of(ch);
    look.fg = cga_to_ansi(fg_cga);
    look.blink = (attr & attr_blink) != 0;
    if (depth == ColorDepth::eight && look.fg >= 8) {
        look.fg = uint8_t(look.fg - 8);
        look.bold = true;
        if (look.fg == look.bg) {
            // Bright on its own dark colour: keep it readable.
            look.fg = look.bg == ansi_white ? ansi_black : ansi_white;
        }
    }
    return look;
}

int pair_number(const CellLook& look, ColorDepth depth) {
    int colours = depth == ColorDepth::sixteen ? 16 : 8;
    return 1 + look.bg * colours + look.fg;
}

int pairs_needed(ColorDepth depth) {
    return depth == ColorDepth::sixteen ? 1 + 8 * 16 : 8 * 8;
}

}  // namespace voltab::terminal
