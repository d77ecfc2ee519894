#pragma once

#include <cstdint>
#include <string_view>

#include "platform/pc/pc.h"
#include "window/window_toolkit.h"

namespace voltab::window {

inline constexpr int16_t title_top_left = 1;
inline constexpr int16_t title_top_centre = 2;
inline constexpr int16_t title_top_right = 3;
inline constexpr int16_t title_bottom_left = 4;
inline constexpr int16_t title_bottom_centre = 5;
inline constexpr int16_t title_bottom_right = 6;

// Writes a title on the current window's top (placements 1..3) or bottom border (4..6): from
// two columns right of the left corner, centred between the corners, or ending two columns
// left of the right corner. In the window's attribute, unclipped. Other placements write
// nothing; so does a call with no window open.
void put_window_title(pc::Pc& pc, const WindowToolkit& windows, int16_t placement,
                      std::string_view text);

// Writes text at an offset from the current window's top-left border cell, in its attribute,
// borders included, unclipped. Nothing is written with no window open.
void print_in_window(pc::Pc& pc, const WindowToolkit& windows, int16_t row_offset,
                     int16_t col_offset, std::string_view text);

}  // namespace voltab::window
