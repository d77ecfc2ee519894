#include "window/close_window.h"

#include <string_view>

#include "video/video.h"

namespace voltab::window {

namespace {
constexpr std::string_view no_window_message = "NO WINDOW TO REMOVE";
}  // namespace

void close_window(pc::Pc& pc, console::Console& console, WindowToolkit& windows) {
    if (!has_window(windows)) {
        console.print(no_window_message);
        return;
    }
    const WindowRecord& record = windows.window_stack[size_t(windows.window_depth)];
    const Box save = save_rectangle(record);
    // open_window made sure the saved cells lie in the buffer; checked again so that a stack
    // changed by hand can never make the restore read past it.
    const int32_t cells = int32_t{save.rows} * save.columns;
    if (record.save_start >= 0 &&
        int32_t{record.save_start} + cells <= int32_t(windows.save_buffer.size())) {
        video::QREST(pc, save.row, save.column, save.rows, save.columns,
                     windows.save_buffer.data() + record.save_start);
    }
    windows.window_depth = int16_t(windows.window_depth - 1);
}

}  // namespace voltab::window
