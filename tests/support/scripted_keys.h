#pragma once

#include <deque>
#include <optional>
#include <stdexcept>

#include "platform/pc/keyboard.h"

namespace voltab::test {

// Thrown by a scripted source when a test's keys run out while the program waits.
struct ScriptEnded : std::runtime_error {
    ScriptEnded() : std::runtime_error("scripted keys ran out") {}
};

// Keys given by a test, in order. A key added with add_when_idle is typed only once the
// program waits for a key (so a scan that tests for keys between its drive calls never sees
// it): the way a user types after the screen is complete.
class ScriptedKeys final : public pc::KeySource {
  public:
    void add(pc::Keystroke k) { keys_.push_back({k, false}); }
    void add_when_idle(pc::Keystroke k) { keys_.push_back({k, true}); }
    size_t pending() const { return keys_.size(); }

    std::optional<pc::Keystroke> poll() override {
        if (keys_.empty() || keys_.front().when_idle) {
            return std::nullopt;
        }
        return take();
    }
    std::optional<pc::Keystroke> wait(pc::Duration) override {
        if (keys_.empty()) {
            throw ScriptEnded();
        }
        return take();
    }

  private:
    pc::Keystroke take() {
        pc::Keystroke k = keys_.front().key;
        keys_.pop_front();
        return k;
    }

    struct Entry {
        pc::Keystroke key;
        bool when_idle;
    };
    std::deque<Entry> keys_;
};

}  // namespace voltab::test
