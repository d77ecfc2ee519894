#pragma once

#include <cstdint>

#include "platform/pc/pc.h"

namespace voltab::window {

// Draws one box with its top-left cell at (row, column): for styles 1..5 the frame (corners,
// edges in order top, left, right, bottom) and then blanks over the interior; for any other
// style a plain block of blanks. A box of 2 rows or columns or fewer draws nothing. All in
// `attribute`, through the direct video routines, without clipping.
void draw_box(pc::Pc& pc, int16_t row, int16_t column, int16_t rows, int16_t columns,
              int16_t attribute, int16_t frame_style);

// Blackens the shadow of a window: for shadow side 1 a two-column strip left of rows top + 1
// .. top + height - 1 and `width` cells of row top + height from column left - 2; for side 2
// the same on the right (strip at left + width, bottom row from left + 2). Other sides: none.
void draw_shadow(pc::Pc& pc, int16_t top, int16_t left, int16_t height, int16_t width,
                 int16_t shadow_side);

}  // namespace voltab::window
