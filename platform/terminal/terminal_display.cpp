// The terminal's display: frames of the PC's screen, at most one a frame's time, with only
// the cells that changed since the last one sent.
#include <array>
#include <span>

#include "platform/terminal/terminal.h"

namespace voltab::terminal {

void Terminal::present(pc::Showing showing) {
    if (!started_ || released_) {
        return;
    }
    handle_signals();
    pc::Duration t = pc_.clock().now();
    if (showing == pc::Showing::when_due && last_frame_ && t - *last_frame_ < frame_interval) {
        return;
    }
    draw(Cells::changed);
    last_frame_ = t;
}

void Terminal::draw(Cells cells) {
    const Frame frame = read_frame(pc_);
    const pc::Adapter adapter = active_adapter(pc_);
    const ColorMode mode = screen_.mode();
    std::array<CellLook, screen_columns> looks;
    auto put_cells = [&](int row, int column, int length) {
        for (int i = 0; i < length; ++i) {
            uint16_t cell = frame[size_t(row * screen_columns + column + i)];
            looks[size_t(i)] = look_of(cell_char(cell), cell_attr(cell), adapter, mode, glyphs_);
        }
        screen_.put(row, column, std::span<const CellLook>(looks.data(), size_t(length)));
    };
    if (cells == Cells::all || !shown_valid_ || adapter != shown_adapter_) {
        for (int row = 0; row < screen_rows; ++row) {
            put_cells(row, 0, screen_columns);
        }
    } else {
        for (const Run& run : changed_runs(shown_, frame)) {
            put_cells(run.row, run.column, run.length);
        }
    }
    screen_.flush();
    shown_ = frame;
    shown_valid_ = true;
    shown_adapter_ = adapter;
}

}  // namespace voltab::terminal
