#include "platform/terminal/final_screen.h"

#include <algorithm>

#include "platform/terminal/cell_look.h"
#include "platform/terminal/cp437.h"
#include "platform/terminal/frame.h"

namespace voltab::terminal {

namespace {

constexpr const char* sgr_reset = "\x1b[0m";

bool trims(const CellLook& look) {
    return look.glyph == U' ' && look.bg == ansi_black && !look.reverse && !look.underline;
}

std::string sgr_of(const CellLook& look) {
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
    if (look.fg == ansi_white && look.bg == ansi_black) {
        // the terminal's own colours
    } else if (look.fg >= 8) {
        s += ";" + std::to_string(90 + look.fg - 8);
    } else {
        s += ";" + std::to_string(30 + look.fg);
    }
    if (look.bg != ansi_black) {
        s += ";" + std::to_string(40 + look.bg);
    }
    return s + "m";
}

}  // namespace

std::string final_rows_text(const pc::Pc& pc, int cursor_row) {
    const Frame frame = read_frame(pc);
    const pc::Adapter adapter = active_adapter(pc);
    cursor_row = std::clamp(cursor_row, 1, screen_rows);
    std::string out;
    for (int row = 0; row < cursor_row; ++row) {
        CellLook looks[screen_columns];
        int end = 0;
        for (int column = 0; column < screen_columns; ++column) {
            uint16_t cell = frame[size_t(row * screen_columns + column)];
            looks[column] = look_of(cell_char(cell), cell_attr(cell), adapter, ColorDepth::sixteen);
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
            std::string sgr = sgr_of(looks[column]);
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
