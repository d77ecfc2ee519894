/*
 * Sets up and clears the window stack, tells whether a window is open, and works out which cells a
 * window covers. Opening and closing both use save_rectangle, so they agree on the saved cells.
 */
#include "window/window_toolkit.h"

namespace voltab::window {

void WindowToolkit::allocate() {
    window_stack.fill(WindowRecord{});
    save_buffer.assign(save_buffer_bound + 1, 0);
    window_depth = 0;
}

void reset_windows(WindowToolkit& windows) {
    windows.window_stack.fill(WindowRecord{});
    windows.window_depth = 0;
}

bool has_window(const WindowToolkit& windows) {
    return windows.window_depth >= 1 && windows.window_depth <= window_stack_bound;
}

Box save_rectangle(const WindowRecord& window) {
    switch (window.shadow_side) {
        case shadow_left:
            // A 10 by 20 window at column 5 gives 11 rows of 22 columns from column 3.
            return Box{window.top, int16_t(window.left - 2), int16_t(window.height + 1),
                       int16_t(window.width + 2)};
        case shadow_right:
            return Box{window.top, window.left, int16_t(window.height + 1),
                       int16_t(window.width + 2)};
        default:
            return Box{window.top, window.left, window.height, window.width};
    }
}

}  // namespace voltab::window
