#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/pc/pc.h"

namespace voltab::console {

// The number pictures "###,###,###" (11 characters) and "###,###,###,###" (15).
enum class Picture { eleven, fifteen };

// Whether a print ends its line (the cursor to column 1 of the next row) or leaves the cursor
// after the text.
enum class LineEnd { yes, no };

// The text console the system prints through: a cursor, the current colours, print with or
// without a line end, scrolling of rows 1 to 24 (row 25 never scrolls), clearing, the move to
// a column, plain numbers and number pictures. It writes into the active video buffer as a
// BIOS teletype would, without retrace waits. Rows and columns are 1-based.
//
// Cursor rules:
// - Writing a cell in column 80 moves the cursor on at once: to column 1 of the next row, and
//   on row 24 by scrolling rows 1 to 24 up by one (row 24 blanked in the current colours).
// - A line end moves to column 1 of the next row; on row 24 it scrolls the same way.
// - Row 25 never scrolls and never moves the cursor off row 25: there a line end goes back to
//   column 1 of row 25, and past column 80 the cursor stays in column 80, so each further
//   character overwrites that last cell. Output on row 25 so never disturbs rows 1 to 24.
// Every call that writes (print, new_line, clear_screen, move_to_column and the number
// prints) counts as one piece of work for the keyboard and offers the host a frame. The
// cursor is also kept in the BIOS data area (page 0), as the BIOS would.
class Console {
  public:
    static constexpr int rows = 25;
    static constexpr int columns = 80;
    static constexpr int last_scrolling_row = 24;

    explicit Console(pc::Pc& pc);

    // Foreground 0..31 (16..31: the colour 16 lower, blinking), background 0..15; values
    // outside are taken modulo 32 and 16. The attribute is the foreground's low four bits, the
    // background's low three bits in bits 4 to 6, and bit 7 when the foreground is 16 or more
    // or the background 8 or more (both together still give bit 7 once). The screen border is
    // set to black each time; black is the only border colour there is, so no state is kept.
    void set_colors(int foreground, int background);
    int foreground() const { return foreground_; }
    int background() const { return background_; }
    uint8_t attribute() const { return attribute_for(foreground_, background_); }
    static uint8_t attribute_for(int foreground, int background);

    // Places the cursor; rows outside 1..25 and columns outside 1..80 are clamped.
    void locate(int row, int column);
    int row() const { return row_; }
    int column() const { return column_; }

    // Writes the bytes at the cursor in the current colours; control codes show as glyphs.
    void print(std::string_view text, LineEnd line_end = LineEnd::yes);
    void new_line();
    // All 2000 cells blank in the current colours, cursor at row 1, column 1.
    void clear_screen();
    // Blanks up to column n - 1; if the cursor stands at or past n, a line end first. n is
    // clamped to 1..80.
    void move_to_column(int n);
    // One blank (or the minus sign) before, one blank after.
    void print_number(int64_t value, LineEnd line_end = LineEnd::no);
    // Right-aligned with commas; a value too wide is "%" and the plain number.
    void print_picture(double value, Picture picture, LineEnd line_end = LineEnd::no);

    // The text of a number as print_number / print_picture would print it.
    static std::string number_text(int64_t value);
    // The value is rounded half away from zero to a whole number and grouped in threes with
    // commas, a minus sign before a negative one. It is right-aligned in the picture's field
    // when it fits; otherwise it is "%" followed by the plain number, without commas, still
    // right-aligned where that is narrower than the field (it never is in the 11-character
    // one), and nothing is cut. A value that is not finite shows as "%" followed by "INF",
    // "-INF" or "NAN".
    static std::string picture_text(double value, Picture picture);
    static int picture_width(Picture picture);
    // A string of digits with a comma between each group of three: "1234567" as "1,234,567".
    static std::string grouped(std::string_view digits);

  private:
    void put_char(uint8_t ch);
    void end_line();
    void scroll_up();
    void store_cursor();
    void begin_write();
    void end_write();

    pc::Pc& pc_;
    int foreground_ = 7;
    int background_ = 0;
    int row_ = 1;
    int column_ = 1;
};

}  // namespace voltab::console
