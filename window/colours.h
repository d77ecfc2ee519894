#pragma once

#include <cstdint>

// The sixteen text colours by name, for the console's colours and make_attribute. A
// foreground of 16 to 31 is the colour 16 lower, blinking.
namespace voltab::colour {

inline constexpr int16_t black = 0;
inline constexpr int16_t blue = 1;
inline constexpr int16_t green = 2;
inline constexpr int16_t cyan = 3;
inline constexpr int16_t red = 4;
inline constexpr int16_t magenta = 5;
inline constexpr int16_t brown = 6;
inline constexpr int16_t light_grey = 7;
inline constexpr int16_t dark_grey = 8;
inline constexpr int16_t light_blue = 9;
inline constexpr int16_t light_green = 10;
inline constexpr int16_t light_cyan = 11;
inline constexpr int16_t light_red = 12;
inline constexpr int16_t light_magenta = 13;
inline constexpr int16_t yellow = 14;
inline constexpr int16_t bright_white = 15;

constexpr int16_t blinking(int16_t foreground) {
    return int16_t(foreground + 16);
}

}  // namespace voltab::colour
