#include "platform/terminal/final_screen.h"

#include <algorithm>

#include "platform/terminal/cell_look.h"
#include "platform/terminal/frame.h"

namespace voltab::terminal {

namespace {

constexpr const char* sgr_reset = "\x1b[0m";

bool trims(const CellLook& look) {
    return look.glyph == U' ' && look.bg == cga_black && !look.reverse && !look.underline;
}

// Some terminals drop an SGR of more parameters than this altogether.
constexpr size_t most_sgr_parameters = 10;

size_t parameter_count(const std::string& parameters) {
    return size_t(std::count(parameters.begin(), parameters.end(), ';')) + 1;
}

// The look's colours always in full, black and light grey included: the terminal's own
// background and text may be anything (black on white, say), and the rows must read as they
// did on the screen.
std::string sgr_of(const CellLook& look, ColorMode mode) {
    std::string attributes = "0";
    if (look.bold) {
        attributes += ";1";
    }
    if (look.underline) {
        attributes += ";4";
    }
    if (look.blink) {
        attributes += ";5";
    }
    if (look.reverse) {
        attributes += ";7";
    }
    const std::string fg = sgr_colour(look.fg, false, mode);
    const std::string bg = sgr_colour(look.bg, true, mode);
    const std::string all = attributes + ";" + fg + ";" + bg;
    if (parameter_count(all) <= most_sgr_parameters) {
        return "\x1b[" + all + "m";
    }
    return "\x1b[" + attributes + ";" + fg + "m\x1b[" + bg + "m";
}

}  // namespace

std::string final_rows_text(const pc::Pc& pc, int cursor_row, ColorMode mode,
                            const GlyphSet& glyphs) {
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
            looks[column] = look_of(cell_char(cell), cell_attr(cell), adapter, mode, glyphs);
            if (!trims(looks[column])) {
                end = column + 1;
            }
        }
        bool last = row == cursor_row - 1;
        if (last && end == 0) {
            break;
        }
        std::string current;
        bool line_drawing = false;
        for (int column = 0; column < end; ++column) {
            const CellLook& look = looks[column];
            std::string sgr = sgr_of(look, mode);
            if (sgr != current) {
                out += sgr;
                current = sgr;
            }
            if (look.line_drawing != line_drawing) {
                line_drawing = look.line_drawing;
                out += line_drawing ? glyphs.line_drawing_on() : glyphs.line_drawing_off();
            }
            glyphs.append(out, Glyph{look.glyph, look.line_drawing});
        }
        if (line_drawing) {
            out += glyphs.line_drawing_off();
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
