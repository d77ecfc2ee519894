/*
 * Draws window boxes and their shadows as a series of QPRINT and QFILL calls. Both functions work
 * from the coordinates they are given and keep no state, so saving the cells underneath beforehand
 * is up to the caller.
 */
#include "window/draw_box.h"

#include "video/video.h"
#include "window/frame_chars.h"
#include "window/window_toolkit.h"

namespace voltab::window {

namespace {
constexpr int16_t blank = 32;
constexpr int16_t shadow_attribute = 0;  // black on black
constexpr int16_t shadow_columns = 2;

void put_char(pc::Pc& pc, int16_t row, int16_t column, uint8_t ch, int16_t attribute) {
    char text[1] = {char(ch)};
    video::QPRINT(pc, row, column, std::string_view(text, 1), attribute);
}
}  // namespace

void draw_box(pc::Pc& pc, int16_t row, int16_t column, int16_t rows, int16_t columns,
              int16_t attribute, int16_t frame_style) {
    // Guarantees at least one interior row and column below: a 3 by 3 box has a single inner cell.
    if (rows <= 2 || columns <= 2) {
        return;
    }
    const FrameChars* frame = frame_chars(frame_style);
    if (frame == nullptr) {
        video::QFILL(pc, row, column, rows, columns, blank, attribute);
        return;
    }
    int16_t inner_rows = int16_t(rows - 2);
    int16_t inner_columns = int16_t(columns - 2);
    // Last row and column inside the box, not one past it: row 5 with 10 rows gives 14.
    int16_t bottom_row = int16_t(row + rows - 1);
    int16_t right_column = int16_t(column + columns - 1);
    put_char(pc, row, column, frame->top_left, attribute);
    // The edges run between the corners and the blanks stay inside the edges, so each cell of the
    // box is written once.
    video::QFILL(pc, row, int16_t(column + 1), 1, inner_columns, frame->top, attribute);
    put_char(pc, row, right_column, frame->top_right, attribute);
    video::QFILL(pc, int16_t(row + 1), column, inner_rows, 1, frame->left, attribute);
    video::QFILL(pc, int16_t(row + 1), right_column, inner_rows, 1, frame->right, attribute);
    put_char(pc, bottom_row, column, frame->bottom_left, attribute);
    video::QFILL(pc, bottom_row, int16_t(column + 1), 1, inner_columns, frame->bottom, attribute);
    put_char(pc, bottom_row, right_column, frame->bottom_right, attribute);
    video::QFILL(pc, int16_t(row + 1), int16_t(column + 1), inner_rows, inner_columns, blank,
                 attribute);
}

void draw_shadow(pc::Pc& pc, int16_t top, int16_t left, int16_t height, int16_t width,
                 int16_t shadow_side) {
    int16_t strip_column = 0;
    int16_t bottom_column = 0;
    if (shadow_side == shadow_left) {
        strip_column = int16_t(left - 2);
        bottom_column = int16_t(left - 2);
    } else if (shadow_side == shadow_right) {
        // For top 5, left 10, height 6 and width 20 the strip covers columns 30 and 31 of rows 6
        // to 10, and the bottom row 11 runs from column 12 to 31, closing the corner.
        strip_column = int16_t(left + width);
        bottom_column = int16_t(left + 2);
    } else {
        return;
    }
    // A window one row high gives a strip of zero rows, for which QFILL writes nothing.
    video::QFILL(pc, int16_t(top + 1), strip_column, int16_t(height - 1), shadow_columns, blank,
                 shadow_attribute);
    video::QFILL(pc, int16_t(top + height), bottom_column, 1, width, blank, shadow_attribute);
}

}  // namespace voltab::window
