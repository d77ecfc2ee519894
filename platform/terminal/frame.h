#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/pc/pc.h"

namespace voltab::terminal {

inline constexpr int screen_rows = 25;
inline constexpr int screen_columns = 80;
inline constexpr int screen_cells = screen_rows * screen_columns;

// The 80 x 25 cells of a text screen: character in the low byte, attribute in the high byte.
using Frame = std::array<uint16_t, screen_cells>;

// The active video buffer as it is now.
Frame read_frame(const pc::Pc& pc);
// The adapter whose buffer is active (mode 7: monochrome).
pc::Adapter active_adapter(const pc::Pc& pc);

// A row's stretch of consecutive changed cells (0-based row and column).
struct Run {
    int row = 0;
    int column = 0;
    int length = 0;
    friend bool operator==(const Run&, const Run&) = default;
};

// The cells of `after` that differ from `before`, row by row, left to right.
std::vector<Run> changed_runs(const Frame& before, const Frame& after);

inline uint8_t cell_char(uint16_t cell) {
    return uint8_t(cell);
}
inline uint8_t cell_attr(uint16_t cell) {
    return uint8_t(cell >> 8);
}

}  // namespace voltab::terminal
