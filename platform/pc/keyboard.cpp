#include "platform/pc/keyboard.h"

#include "platform/pc/sound.h"

namespace voltab::pc {

namespace {
const Duration one_tick = ticks_to_duration(1.0);
}

void Keyboard::pull() {
    if (!source_) {
        return;
    }
    while (auto k = source_->poll()) {
        buffer_.push_back(*k);
    }
}

std::optional<Keystroke> Keyboard::test() {
    if (buffer_.empty()) {
        pull();
    }
    if (buffer_.empty() && source_ && ++idle_tests_ >= idle_tests_before_blocking) {
        if (on_wait_) {
            on_wait_();
        }
        if (auto k = source_->wait(one_tick)) {
            buffer_.push_back(*k);
        }
    }
    if (buffer_.empty()) {
        return std::nullopt;
    }
    return buffer_.front();
}

Keystroke Keyboard::read() {
    if (buffer_.empty()) {
        pull();
    }
    if (buffer_.empty() && on_wait_) {
        on_wait_();
    }
    while (buffer_.empty()) {
        if (!source_) {
            // Nothing can ever arrive; keep the emulated time moving rather than spin.
            clock_.sleep_for(one_tick);
            continue;
        }
        if (auto k = source_->wait(one_tick)) {
            buffer_.push_back(*k);
        }
    }
    idle_tests_ = 0;
    ++keys_read_;
    Keystroke k = buffer_.front();
    buffer_.pop_front();
    return k;
}

}  // namespace voltab::pc
