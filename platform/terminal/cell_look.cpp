#include "platform/terminal/cell_look.h"

#include "platform/terminal/cp437.h"

namespace voltab::terminal {

namespace {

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

// A colour other than `bg` to stand in for text that would share it.
uint8_t contrast_to(uint8_t bg) {
    return bg == cga_light_grey ? cga_black : cga_light_grey;
}

CellLook mono_look(uint8_t ch, uint8_t attr, ColorMode mode) {
    CellLook look;
    if ((attr & mono_colour_bits) == 0) {
        return look;  // 00h, 08h, 80h, 88h: nothing shows
    }
    const bool intense = (attr & attr_intense) != 0;
    look.glyph = glyph_of(ch);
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

CellLook look_of(uint8_t ch, uint8_t attr, pc::Adapter adapter, ColorMode mode) {
    if (adapter == pc::Adapter::mono) {
        return mono_look(ch, attr, mode);
    }
    CellLook look;
    look.bg = (attr >> 4) & 0x07;
    look.fg = attr & 0x0F;
    if (look.fg == look.bg) {
        look.fg = contrast_to(look.bg);
        return look;  // text in the background's colour
    }
    look.glyph = glyph_of(ch);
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
