#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace voltab::window {

struct WindowRecord {
    int16_t top = 0;
    int16_t left = 0;
    int16_t height = 0;
    int16_t width = 0;
    int16_t attribute = 0;
    int16_t frame_style = 0;
    int16_t shadow_side = 0;
    int16_t save_start = 0;
};

inline constexpr int window_stack_bound = 50;
inline constexpr int save_buffer_bound = 10000;

// The stack of open windows and the save buffer of the screen cells under them.
struct WindowToolkit {
    std::array<WindowRecord, window_stack_bound + 1> window_stack{};
    int16_t window_depth = 0;
    std::vector<uint16_t> save_buffer;  // indices 0..save_buffer_bound once allocated

    // Start-up allocation: every field and word 0, no window open.
    void allocate();
};

}  // namespace voltab::window
