#pragma once

#include <cstdint>
#include <string_view>

#include "platform/pc/pc.h"

namespace voltab::console {

// The number pictures "###,###,###" (11 characters) and "###,###,###,###" (15).
enum class Picture { eleven, fifteen };

// The text console the system prints through: a cursor, the current colours, print with or
// without a line end, scrolling of rows 1 to 24 (row 25 never scrolls), clearing, the move to
// a column, plain numbers and number pictures. It writes into the active video buffer as a
// BIOS teletype would, without retrace waits. Rows and columns are 1-based.
class Console {
public:
    explicit Console(pc::Pc& pc);

    // Foreground 0..31 (16..31: the colour 16 lower, blinking), background 0..15. The screen
    // border is always set to black.
    void set_colors(int foreground, int background);
    int foreground() const { return foreground_; }
    int background() const { return background_; }
    uint8_t attribute() const;

    void locate(int row, int column);
    int row() const { return row_; }
    int column() const { return column_; }

    // Writes the bytes at the cursor in the current colours; control codes show as glyphs.
    void print(std::string_view text, bool line_end = true);
    void new_line();
    void clear_screen();
    // Blanks up to column n - 1; if the cursor stands at or past n, a line end first.
    void move_to_column(int n);
    // One blank (or the minus sign) before, one blank after.
    void print_number(int64_t value, bool line_end = false);
    // Right-aligned with commas; a value too wide is "%" and the plain number.
    void print_picture(double value, Picture picture, bool line_end = false);

    // The text of a number as print_number / print_picture would print it.
    static std::string number_text(int64_t value);
    static std::string picture_text(double value, Picture picture);

private:
    pc::Pc& pc_;
    int foreground_ = 7;
    int background_ = 0;
    int row_ = 1;
    int column_ = 1;
};

}  // namespace voltab::console
