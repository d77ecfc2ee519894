#pragma once

// A headless PC for tests: instant pacing (unless asked), a virtual clock, scripted keys,
// the tones it made, and a dump of the 80 x 25 text cells.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/pc/pc.h"
#include "tests/support/scripted_keys.h"
#include "tests/support/tone_log.h"

namespace voltab::test {

struct Cell {
    uint8_t ch = 0;
    uint8_t attr = 0;
    friend bool operator==(const Cell&, const Cell&) = default;
};

// The 2000 cells of the active text buffer.
class ScreenDump {
  public:
    static ScreenDump of(const pc::Pc& pc);

    Cell at(int row, int col) const { return cells_[size_t((row - 1) * 80 + (col - 1))]; }
    uint8_t ch(int row, int col) const { return at(row, col).ch; }
    uint8_t attr(int row, int col) const { return at(row, col).attr; }
    // Characters of a row from column `from` to `to` (inclusive), as CP437 bytes.
    std::string text(int row, int from = 1, int to = 80) const;
    const std::vector<Cell>& cells() const { return cells_; }
    // Positions (row, col) whose cells differ, for readable failure messages.
    std::vector<std::pair<int, int>> differences(const ScreenDump& other) const;
    friend bool operator==(const ScreenDump&, const ScreenDump&) = default;

  private:
    std::vector<Cell> cells_;
};

// A display that notes each frame asked for at once (Showing::now) by the character in the
// top left cell, and what `during` tells at that moment; `fail` makes such a frame throw.
struct RecordingDisplay : pc::Display {
    explicit RecordingDisplay(pc::Pc& machine) : pc(machine) {}
    void present(pc::Showing showing) override {
        if (showing != pc::Showing::now) {
            return;
        }
        shown.push_back(pc.memory.read8(pc::seg::color_video, 0));
        if (during) {
            noted.push_back(during());
        }
        if (fail) {
            throw std::runtime_error("no screen");
        }
    }
    pc::Pc& pc;
    std::vector<uint8_t> shown;
    std::function<int()> during;
    std::vector<int> noted;
    bool fail = false;
};

struct HeadlessPc {
    explicit HeadlessPc(pc::Adapter adapter = pc::Adapter::color,
                        pc::Pacing pacing = pc::Pacing::instant)
        : pc(clock, pc::PcOptions{adapter, pacing}) {
        pc.set_key_source(&keys);
        pc.watch_tones(&sound);
    }

    ScreenDump screen() const { return ScreenDump::of(pc); }
    void key(uint8_t ch) { keys.add(pc::Keystroke{0, ch}); }
    void extended(uint8_t scan) { keys.add(pc::Keystroke{scan, 0}); }
    // Typed once the program waits for a key (after a scan, for instance).
    void key_when_idle(uint8_t ch) { keys.add_when_idle(pc::Keystroke{0, ch}); }
    void extended_when_idle(uint8_t scan) { keys.add_when_idle(pc::Keystroke{scan, 0}); }

    pc::VirtualClock clock;
    ScriptedKeys keys;
    ToneLog sound;
    pc::Pc pc;
};

}  // namespace voltab::test
