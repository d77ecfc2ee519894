#pragma once

#include <cstdint>

namespace voltab::window {

// The eight box characters of one frame style (code page 437).
struct FrameChars {
    uint8_t top_left;
    uint8_t top;
    uint8_t top_right;
    uint8_t left;
    uint8_t right;
    uint8_t bottom_left;
    uint8_t bottom;
    uint8_t bottom_right;
};

inline constexpr int16_t frame_single = 1;
inline constexpr int16_t frame_double = 2;
inline constexpr int16_t frame_double_sides = 3;
inline constexpr int16_t frame_double_top = 4;
inline constexpr int16_t frame_marked = 5;

// The set of styles 1..5; nullptr for any other style, which draws a borderless block.
const FrameChars* frame_chars(int16_t frame_style);

}  // namespace voltab::window
