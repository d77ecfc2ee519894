#include "platform/console/console.h"

#include <algorithm>
#include <cstring>

namespace voltab::console {

namespace {

constexpr uint8_t blank = 32;
constexpr int bytes_per_cell = 2;
constexpr int bytes_per_row = Console::columns * bytes_per_cell;
constexpr uint8_t blink_bit = 0x80;
constexpr int foreground_range = 32;
constexpr int background_range = 16;
constexpr int highest_steady_foreground = 15;
constexpr int highest_steady_background = 7;

// The CGA colour select register: in text mode its low four bits are the border colour.
constexpr uint16_t colour_select_port = 0x3D9;
constexpr uint8_t black_border = 0;

uint16_t cell_offset(int row, int column) {
    return uint16_t(((row - 1) * Console::columns + (column - 1)) * bytes_per_cell);
}

int wrap(int value, int range) {
    return ((value % range) + range) % range;
}

}  // namespace

Console::Console(pc::Pc& pc) : pc_(pc) {}

uint8_t Console::attribute_for(int foreground, int background) {
    int fg = wrap(foreground, foreground_range);
    int bg = wrap(background, background_range);
    uint8_t attr = uint8_t((fg & 0x0F) | ((bg & 0x07) << 4));
    if (fg > highest_steady_foreground || bg > highest_steady_background) {
        attr |= blink_bit;
    }
    return attr;
}

void Console::set_colors(int foreground, int background) {
    foreground_ = wrap(foreground, foreground_range);
    background_ = wrap(background, background_range);
    if (pc_.video_segment() == pc::seg::color_video) {
        pc_.out(colour_select_port, black_border);
    }
}

void Console::locate(int row, int column) {
    row_ = std::clamp(row, 1, rows);
    column_ = std::clamp(column, 1, columns);
    store_cursor();
}

void Console::print(std::string_view text, LineEnd line_end) {
    begin_write();
    for (char c : text) {
        put_char(uint8_t(c));
    }
    if (line_end == LineEnd::yes) {
        end_line();
    }
    end_write();
}

void Console::new_line() {
    begin_write();
    end_line();
    end_write();
}

void Console::clear_screen() {
    begin_write();
    uint16_t segment = pc_.video_segment();
    uint16_t cell = uint16_t(blank | (attribute() << 8));
    for (int i = 0; i < rows * columns; ++i) {
        pc_.memory.write16(segment, uint16_t(i * bytes_per_cell), cell);
    }
    row_ = 1;
    column_ = 1;
    end_write();
}

void Console::move_to_column(int n) {
    n = std::clamp(n, 1, columns);
    begin_write();
    if (column_ >= n) {
        end_line();
    }
    while (column_ < n) {
        put_char(blank);
    }
    end_write();
}

void Console::print_number(int64_t value, LineEnd line_end) {
    print(number_text(value), line_end);
}

void Console::print_picture(double value, Picture picture, LineEnd line_end) {
    print(picture_text(value, picture), line_end);
}

void Console::put_char(uint8_t ch) {
    uint16_t segment = pc_.video_segment();
    uint16_t offset = cell_offset(row_, column_);
    pc_.memory.write8(segment, offset, ch);
    pc_.memory.write8(segment, uint16_t(offset + 1), attribute());
    if (column_ < columns) {
        ++column_;
    } else if (row_ < rows) {
        end_line();
    }
    // On row 25 the cursor stays in column 80: the row never scrolls.
}

void Console::end_line() {
    column_ = 1;
    if (row_ == rows) {
        return;
    }
    if (row_ == last_scrolling_row) {
        scroll_up();
    } else {
        ++row_;
    }
}

void Console::scroll_up() {
    uint16_t segment = pc_.video_segment();
    uint8_t* base = pc_.memory.raw() + pc::Memory::linear(segment, 0);
    std::memmove(base, base + bytes_per_row, size_t(bytes_per_row * (last_scrolling_row - 1)));
    uint16_t cell = uint16_t(blank | (attribute() << 8));
    for (int column = 1; column <= columns; ++column) {
        pc_.memory.write16(segment, cell_offset(last_scrolling_row, column), cell);
    }
}

void Console::store_cursor() {
    pc_.memory.write16(pc::seg::bios_data, pc::bda::cursor_page0,
                       uint16_t((column_ - 1) | ((row_ - 1) << 8)));
}

void Console::begin_write() {
    pc_.note_activity();
}

void Console::end_write() {
    store_cursor();
    pc_.maybe_present();
}

}  // namespace voltab::console
