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

inline constexpr int16_t shadow_left = 1;
inline constexpr int16_t shadow_right = 2;

// One box handed to draw_box: its top-left cell and its size.
struct Box {
    int16_t row = 0;
    int16_t column = 0;
    int16_t rows = 0;
    int16_t columns = 0;
    friend bool operator==(const Box&, const Box&) = default;
};

// Told of each box before it is drawn.
class BoxObserver {
  public:
    virtual ~BoxObserver() = default;
    virtual void drawing(const Box& box) = 0;
};

// The stack of open windows and the save buffer of the screen cells under them.
//
// Entry k of the stack is the k-th open window from the bottom (entry 0 is never a window);
// the save_start of the entry above the top window is the first free index of the buffer.
struct WindowToolkit {
    std::array<WindowRecord, window_stack_bound + 1> window_stack{};
    int16_t window_depth = 0;
    std::vector<uint16_t> save_buffer;  // indices 0..save_buffer_bound once allocated

    // Told of every box open_window draws, frames too small to draw included; none is
    // attached in the program (tests of the opening animation attach one).
    BoxObserver* box_observer = nullptr;

    // Start-up allocation: every field and word 0, no window open.
    void allocate();
};

// Forgets every open window without restoring anything: depth 0 and every entry as at start
// (so the next window saves at index 0). For a caller that has just cleared the whole screen,
// so that an endless session keeps the stack and the buffer within their bounds.
void reset_windows(WindowToolkit& windows);

// True when window_depth names an entry of the stack that is a window.
bool has_window(const WindowToolkit& windows);

// The rectangle a window saves on opening and restores on closing: the window itself, and for
// a shadow on either side one more row and two more columns (starting two columns further left
// for a left shadow).
Box save_rectangle(const WindowRecord& window);

}  // namespace voltab::window
