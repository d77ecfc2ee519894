/*
 * Opens a window in a fixed order: check every limit, record the window, save the cells beneath
 * it, draw the box or its growing frames, then the shadow. The checks come before the first
 * change, so a refusal leaves stack, buffer and screen untouched. The save_start values chain the
 * stack entries together, each opening setting the start for the window above it.
 */
#include "window/open_window.h"

#include <algorithm>
#include <limits>

#include "video/video.h"
#include "window/draw_box.h"

namespace voltab::window {

namespace {
constexpr int16_t explode_on = 1;
constexpr int16_t max_column_step = 4;

// Coordinates that the window, its shadow and its save rectangle use stay within 16 bits, so
// the animation's 16-bit arithmetic never wraps.
bool fits_in_16_bits(int16_t top, int16_t left, int16_t height, int16_t width) {
    constexpr int32_t low = std::numeric_limits<int16_t>::min();
    // The sums are made in 32 bits, because in 16 bits they could wrap and pass the test.
    constexpr int32_t high = std::numeric_limits<int16_t>::max();
    return int32_t{left} - 2 >= low && int32_t{top} + height + 1 <= high &&
           int32_t{left} + width + 2 <= high;
}

// draw_box, with the toolkit's observer told first.
void draw_observed_box(pc::Pc& pc, const WindowToolkit& windows, Box box, int16_t attribute,
                       int16_t frame_style) {
    if (windows.box_observer) {
        windows.box_observer->drawing(box);
    }
    draw_box(pc, box.row, box.column, box.rows, box.columns, attribute, frame_style);
}

// The growing boxes: from a box around the centre, rows grow by one at each side and columns
// by a step that follows the window's proportions, until the last frame is the full window.
void explode_window(pc::Pc& pc, const WindowToolkit& windows, int16_t top, int16_t left,
                    int16_t height, int16_t width, int16_t attribute, int16_t frame_style) {
    // bottom and right are one past the last cell, as are r2 and c2, so sizes are plain
    // differences.
    const int16_t bottom = int16_t(top + height);
    const int16_t right = int16_t(left + width);
    int16_t r1 = int16_t(top + height / 2);
    int16_t r2 = int16_t(top + height - height / 2);
    int16_t c1 = int16_t(left + width / 2);
    int16_t c2 = int16_t(left + width - width / 2);
    // At least 1, so the columns always advance. A window 10 high and 40 wide gives 5, cut to 4;
    // at top 1, left 1 its rows start at 6 and 6, its columns at 21 and 21, and the fifth frame is
    // the full window.
    int16_t step = std::min(int16_t(width / height + 1), max_column_step);
    do {
        if (r1 > top) {
            r1 = int16_t(r1 - 1);
        }
        if (r2 < bottom) {
            r2 = int16_t(r2 + 1);
        }
        if (c1 > left) {
            c1 = int16_t(c1 - step);
        }
        // A step can overshoot the edge; without this clamp the loop's equality test might never
        // hold.
        if (c1 < left) {
            c1 = left;
        }
        if (c2 < right) {
            c2 = int16_t(c2 + step);
        }
        if (c2 > right) {
            c2 = right;
        }
        draw_observed_box(pc, windows, Box{r1, c1, int16_t(r2 - r1), int16_t(c2 - c1)}, attribute,
                          frame_style);
    } while (!(c1 == left && c2 == right && r1 == top && r2 == bottom));
}
}  // namespace

bool open_window(pc::Pc& pc, WindowToolkit& windows, int16_t top, int16_t left, int16_t height,
                 int16_t width, int16_t attribute, int16_t frame_style, int16_t shadow_side,
                 int16_t explode) {
    if (height < 1 || width < 1 || !fits_in_16_bits(top, left, height, width)) {
        return false;
    }
    const int depth = windows.window_depth + 1;
    // Depth 49 is the last accepted, and its opening writes entry 50, the end of the array.
    if (windows.window_depth < 0 || depth + 1 > window_stack_bound) {
        return false;
    }
    // Takes over the save_start already in this entry, so storing the record later does not lose
    // it.
    WindowRecord record{
        top,       left,        height,      width,
        attribute, frame_style, shadow_side, windows.window_stack[depth].save_start};
    const Box save = save_rectangle(record);
    const int32_t cells = int32_t{save.rows} * save.columns;
    // A buffer not yet allocated has size 0, so every window is refused here.
    if (record.save_start < 0 ||
        int32_t{record.save_start} + cells > int32_t(windows.save_buffer.size())) {
        return false;
    }

    windows.window_depth = int16_t(depth);
    // Saving 200 cells from index 0 puts the next start at 401. The check above keeps this sum at
    // 20003 or less, within 16 bits; a start beyond the buffer makes the next opening fail.
    windows.window_stack[depth + 1].save_start = int16_t(record.save_start + 2 * cells + 1);
    windows.window_stack[depth] = record;
    // Must run before any drawing, or the window's own cells would be saved in place of those
    // beneath.
    video::QSAVE(pc, save.row, save.column, save.rows, save.columns,
                 windows.save_buffer.data() + record.save_start);

    if (explode == explode_on) {
        explode_window(pc, windows, top, left, height, width, attribute, frame_style);
    } else {
        draw_observed_box(pc, windows, Box{top, left, height, width}, attribute, frame_style);
    }
    draw_shadow(pc, top, left, height, width, shadow_side);
    return true;
}

}  // namespace voltab::window
