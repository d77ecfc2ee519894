#pragma once

#include "platform/console/console.h"
#include "platform/pc/pc.h"
#include "window/window_toolkit.h"

namespace voltab::window {

// Removes the current window: puts back the cells saved under it and its shadow and pops it.
// With no window open it prints "NO WINDOW TO REMOVE" and a line end at the text cursor, in
// the console's colours, and changes nothing else. Every save_start stays as it is.
void close_window(pc::Pc& pc, console::Console& console, WindowToolkit& windows);

}  // namespace voltab::window
