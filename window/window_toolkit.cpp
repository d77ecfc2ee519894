#include "window/window_toolkit.h"

namespace voltab::window {

void WindowToolkit::allocate() {
    window_stack.fill(WindowRecord{});
    save_buffer.assign(save_buffer_bound + 1, 0);
    window_depth = 0;
}

}  // namespace voltab::window
