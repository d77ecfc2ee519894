#pragma once

#include <cstdint>

#include "platform/pc/pc.h"
#include "window/window_toolkit.h"

namespace voltab::window {

// Puts a new window on the stack and the screen: records it, saves the cells under it and its
// shadow, draws it (growing from its centre when `explode` is 1, else at once) and then its
// shadow. The new window becomes the current one.
//
// The toolkit's limits are kept here rather than trusted to the callers. A window is refused
// (nothing is drawn, saved or recorded, and false is returned) when
// - the stack is full: the new entry d must leave entry d + 1 for the next free save index, so
//   at most window_stack_bound - 1 = 49 windows are open at once;
// - its saved cells would not fit in the save buffer (past index save_buffer_bound);
// - its height or width is below 1 (the animation divides by the height), or its rectangle,
//   shadow included, does not fit in 16-bit coordinates.
// Refusing keeps the screen and the stack in step: a title or text meant for the refused window
// lands on the one below, and the caller's close then removes that one and its cells entirely.
bool open_window(pc::Pc& pc, WindowToolkit& windows, int16_t top, int16_t left, int16_t height,
                 int16_t width, int16_t attribute, int16_t frame_style, int16_t shadow_side,
                 int16_t explode);

}  // namespace voltab::window
