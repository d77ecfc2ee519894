#include "platform/terminal/cell_look.h"

namespace voltab::terminal {

namespace {

constexpr uint8_t attr_blink = 0x80;
constexpr uint8_t attr_intense = 0x08;
constexpr uint8_t mono_colour_bits = 0x77;
constexpr uint8_t mono_reverse = 0x70;
constexpr uint8_t mono_underline = 0x01;

void set_glyph(CellLook& look, uint8_t ch, const GlyphSet& glyphs) {
    const Glyph g = glyphs.of(ch);
    look.glyph = g.ch;
    look.line_drawing = g.line_drawing;
}

// A colour other than `bg` to stand in for text that would share it.
uint8_t contrast_to(uint8_t bg) {
    return bg == cga_light_grey ? cga_black : cga_light_grey;
}

CellLook mono_look(uint8_t ch, uint8_t attr, ColorMode mode, const GlyphSet& glyphs) {
    CellLook look;
    if ((attr & mono_colour_bits) == 0) {
        return look;  // 00h, 08h, 80h, 88h: nothing shows
    }
    const bool intense = (attr & attr_intense) != 0;
    set_glyph(look, ch, glyphs);
    look.blink = (attr & attr_blink) != 0;
    if (shows_cga_colours(mode)) {
        look.fg = intense ? cga_bright_white : cga_light_grey;
    } else {
        look.bold = intense;
    }
    look.reverse = (attr & mono_colour_bits) == mono_reverse;
    look.underline = (attr & 0x07) == mono_underline;
    return look;
}

}  // namespace

CellLook look_of(uint8_t ch, uint8_t attr, pc::Adapter adapter, ColorMode mode,
                 const GlyphSet& glyphs) {
    if (adapter == pc::Adapter::mono) {
        return mono_look(ch, attr, mode, glyphs);
    }
    CellLook look;
    look.bg = (attr >> 4) & 0x07;
    look.fg = attr & 0x0F;
    if (look.fg == look.bg) {
        look.fg = contrast_to(look.bg);
        return look;  // text in the background's colour
    }
    set_glyph(look, ch, glyphs);
    look.blink = (attr & attr_blink) != 0;
    if (mode == ColorMode::eight && look.fg >= 8) {
        look.fg = uint8_t(look.fg - 8);
        look.bold = true;
        if (look.fg == look.bg) {
            // Bright on its own dark colour: keep it readable.
            look.fg = contrast_to(look.bg);
        }
    }
    return look;
}

int pair_number(const CellLook& look, ColorMode mode) {
    int colours = mode == ColorMode::eight ? 8 : 16;
    return 1 + look.bg * colours + look.fg;
}

}  // namespace voltab::terminal
