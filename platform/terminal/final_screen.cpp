#include "platform/terminal/final_screen.h"

#include <algorithm>

#include "platform/terminal/cell_look.h"
#include "platform/terminal/cp437.h"
#include "platform/terminal/frame.h"

namespace voltab::terminal {

namespace {

constexpr const char* sgr_reset = "\x1b[0m";

bool trims(const CellLook& look) {
    return look.glyph == U' ' && look.bg == cga_black && !look.reverse && !look.underline;
}

std::string sgr_of(const CellLook& look, ColorMode mode) {
    std::string s = "\x1b[0";
    if (look.bold) {
        s += ";1";
    }
    if (look.underline) {
        s += ";4";
    }
    if (look.blink) {
        s += ";5";
    }
    if (look.reverse) {
        s += ";7";
    }
    // The terminal's own colours stand for light grey and black, except where the CGA's are
    // shown: bright white text on a light theme's background would not be seen.
    const bool exact = shows_cga_colours(mode);
    if (exact || look.fg != cga_light_grey || look.bg != cga_black) {
        s += ";" + sgr_colour(look.fg, false, mode);
    }
    if (exact || look.bg != cga_black) {
        s += ";" + sgr_colour(look.bg, true, mode);
    }
    return s + "m";
}

}  // namespace

std::string final_rows_text(const pc::Pc& pc, int cursor_row, ColorMode mode) {
    // Written after ncurses has gone: bright colours as such even where the screen had eight.
    if (!shows_cga_colours(mode)) {
        mode = ColorMode::sixteen;
    }
    const Frame frame = read_frame(pc);
    const pc::Adapter adapter = active_adapter(pc);
    cursor_row = std::clamp(cursor_row, 1, screen_rows);
    std::string out;
    for (int row = 0; row < cursor_row; ++row) {
        CellLook looks[screen_columns];
        int end = 0;
        for (int column = 0; column < screen_columns; ++column) {
            uint16_t cell = frame[size_t(row * screen_columns + column)];
            looks[column] = look_of(cell_char(cell), cell_attr(cell), adapter, mode);
            if (!trims(looks[column])) {
                end = column + 1;
            }
        }
        bool last = row == cursor_row - 1;
        if (last && end == 0) {
            break;
        }
        std::string current;
        for (int column = 0; column < end; ++column) {
            std::string sgr = sgr_of(looks[column], mode);
            if (sgr != current) {
                out += sgr;
                current = sgr;
            }
            append_utf8(out, looks[column].glyph);
        }
        if (!current.empty()) {
            out += sgr_reset;
        }
        out += '\n';
    }
    out += sgr_reset;
    return out;
}

}  // namespace voltab::terminal
