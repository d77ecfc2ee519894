#pragma once

// Watches the direct video routines through the CRT status port. The probe answers every
// handshake at once (bit 0 reads 0, then 1) and at each read notes which cells of the text
// buffer changed since the read before, so a test sees the cells in the order they were
// written, one handshake per cell. It also notes whether interrupts were ever on while the
// port was polled.

#include <cstdint>
#include <vector>

#include "platform/pc/memory.h"
#include "platform/pc/pc.h"
#include "platform/pc/ports.h"

namespace voltab::test {

class VideoProbe {
  public:
    explicit VideoProbe(pc::Pc& pc, uint16_t port = pc::port::color_status,
                        uint16_t segment = pc::seg::color_video)
        : pc_(pc), segment_(segment), before_(snapshot()) {
        pc_.ports.map(
            port, [this] { return read(); }, nullptr);
    }

    // Picks up the writes after the last read (the last cell of a call).
    const std::vector<int>& writes() {
        note_changes();
        return writes_;
    }
    uint64_t reads() const { return reads_; }
    bool polled_with_interrupts_on() const { return polled_with_interrupts_on_; }
    void clear() {
        note_changes();
        writes_.clear();
        reads_ = 0;
    }

  private:
    std::vector<uint16_t> snapshot() const {
        std::vector<uint16_t> cells(2000);
        for (uint16_t i = 0; i < 2000; ++i) {
            cells[i] = pc_.memory.read16(segment_, uint16_t(i * 2));
        }
        return cells;
    }

    void note_changes() {
        std::vector<uint16_t> now = snapshot();
        for (int i = 0; i < 2000; ++i) {
            if (now[size_t(i)] != before_[size_t(i)]) {
                writes_.push_back(i);
            }
        }
        before_ = std::move(now);
    }

    uint8_t read() {
        note_changes();
        if (pc_.regs.interrupts_enabled()) {
            polled_with_interrupts_on_ = true;
        }
        uint8_t value = (reads_ % 2 == 0) ? 0xF0 : 0xF1;
        ++reads_;
        return value;
    }

    pc::Pc& pc_;
    uint16_t segment_;
    std::vector<uint16_t> before_;
    std::vector<int> writes_;
    uint64_t reads_ = 0;
    bool polled_with_interrupts_on_ = false;
};

// Linear position of a 1-based cell.
inline int cell(int row, int col) {
    return (row - 1) * 80 + (col - 1);
}

// Fills the text buffer with a cell value that no routine under test writes, so that every
// write shows as a change.
inline void fill_screen(pc::Pc& pc, uint16_t value, uint16_t segment = pc::seg::color_video) {
    for (uint16_t i = 0; i < 2000; ++i) {
        pc.memory.write16(segment, uint16_t(i * 2), value);
    }
}

}  // namespace voltab::test
