#include "tests/support/headless.h"

namespace voltab::test {

ScreenDump ScreenDump::of(const pc::Pc& pc) {
    ScreenDump d;
    d.cells_.resize(2000);
    uint16_t segment = pc.video_segment();
    for (uint16_t i = 0; i < 2000; ++i) {
        d.cells_[i] = Cell{pc.memory.read8(segment, uint16_t(i * 2)),
                           pc.memory.read8(segment, uint16_t(i * 2 + 1))};
    }
    return d;
}

std::string ScreenDump::text(int row, int from, int to) const {
    std::string out;
    for (int col = from; col <= to; ++col) {
        out.push_back(char(ch(row, col)));
    }
    return out;
}

std::vector<std::pair<int, int>> ScreenDump::differences(const ScreenDump& other) const {
    std::vector<std::pair<int, int>> out;
    for (size_t i = 0; i < cells_.size() && i < other.cells_.size(); ++i) {
        if (!(cells_[i] == other.cells_[i])) {
            out.emplace_back(int(i / 80) + 1, int(i % 80) + 1);
        }
    }
    return out;
}

}  // namespace voltab::test
