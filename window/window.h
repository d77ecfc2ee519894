#pragma once

// The window toolkit: the window stack and save buffer, attributes, opening with frame,
// animation and shadow, closing, and titles and text in the current window.
#include "window/attribute.h"
#include "window/close_window.h"
#include "window/draw_box.h"
#include "window/frame_chars.h"
#include "window/open_window.h"
#include "window/window_text.h"
#include "window/window_toolkit.h"
