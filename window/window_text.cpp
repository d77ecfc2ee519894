/*
 * Writes titles and text into the window on top of the stack, turning window-relative places into
 * screen coordinates for the direct video routines. The record supplies position and attribute,
 * and the stack is only read.
 */
#include "window/window_text.h"

#include "video/video.h"

namespace voltab::window {

void put_window_title(pc::Pc& pc, const WindowToolkit& windows, int16_t placement,
                      std::string_view text) {
    // Checked before indexing, because at depth 0 the entry is no window.
    if (!has_window(windows)) {
        return;
    }
    const WindowRecord& w = windows.window_stack[size_t(windows.window_depth)];
    const int16_t top_row = w.top;
    const int16_t bottom_row = int16_t(w.top + w.height - 1);
    const int16_t right_corner = int16_t(w.left + w.width - 1);
    const int16_t from_left = int16_t(w.left + 2);
    // For left 10, width 30 and five characters this is 33, so the text ends at column 37 and the
    // corner is at 39. A title longer than the window starts left of it.
    const int16_t from_right = int16_t(w.left + w.width - int16_t(text.size()) - 2);
    switch (placement) {
        case title_top_left:
            video::QPRINT(pc, top_row, from_left, text, w.attribute);
            break;
        case title_top_centre:
            video::QPRINTC(pc, top_row, w.left, right_corner, text, w.attribute);
            break;
        case title_top_right:
            video::QPRINT(pc, top_row, from_right, text, w.attribute);
            break;
        case title_bottom_left:
            video::QPRINT(pc, bottom_row, from_left, text, w.attribute);
            break;
        case title_bottom_centre:
            video::QPRINTC(pc, bottom_row, w.left, right_corner, text, w.attribute);
            break;
        case title_bottom_right:
            video::QPRINT(pc, bottom_row, from_right, text, w.attribute);
            break;
        default:
            break;
    }
}

void print_in_window(pc::Pc& pc, const WindowToolkit& windows, int16_t row_offset,
                     int16_t col_offset, std::string_view text) {
    if (!has_window(windows)) {
        return;
    }
    const WindowRecord& w = windows.window_stack[size_t(windows.window_depth)];
    // Offset 0, 0 is the corner cell and 1, 1 the first cell inside a frame. Text too long for the
    // window runs on over its right border.
    video::QPRINT(pc, int16_t(w.top + row_offset), int16_t(w.left + col_offset), text, w.attribute);
}

}  // namespace voltab::window
