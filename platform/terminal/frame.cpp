#include "platform/terminal/frame.h"

namespace voltab::terminal {

Frame read_frame(const pc::Pc& pc) {
    Frame frame;
    uint16_t segment = pc.video_segment();
    for (int i = 0; i < screen_cells; ++i) {
        frame[size_t(i)] = pc.memory.read16(segment, uint16_t(i * 2));
    }
    return frame;
}

pc::Adapter active_adapter(const pc::Pc& pc) {
    return pc.video_segment() == pc::seg::mono_video ? pc::Adapter::mono : pc::Adapter::color;
}

std::vector<Run> changed_runs(const Frame& before, const Frame& after) {
    std::vector<Run> runs;
    for (int row = 0; row < screen_rows; ++row) {
        int base = row * screen_columns;
        int column = 0;
        while (column < screen_columns) {
            if (before[size_t(base + column)] == after[size_t(base + column)]) {
                ++column;
                continue;
            }
            int start = column;
            while (column < screen_columns &&
                   before[size_t(base + column)] != after[size_t(base + column)]) {
                ++column;
            }
            runs.push_back(Run{row, start, column - start});
        }
    }
    return runs;
}

}  // namespace voltab::terminal
