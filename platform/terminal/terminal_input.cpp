// The terminal's input: the reader thread's bytes through the key decoder, and the waits
// for them.
#include <poll.h>

#include <vector>

#include "platform/terminal/terminal.h"

namespace voltab::terminal {

pc::Duration Terminal::now() const {
    return std::chrono::duration_cast<pc::Duration>(
        std::chrono::steady_clock::now().time_since_epoch());
}

void Terminal::read_input() {
    // Each byte at the time it arrived: one that came during a long call has long waited.
    std::vector<InputReader::Arrival> arrivals;
    if (reader_.take(arrivals)) {
        input_ended_ = true;  // end of file or a dead terminal
    }
    for (const InputReader::Arrival& a : arrivals) {
        decoder_.feed(a.bytes, a.at);
    }
    decoder_.tick(now());
}

void Terminal::block(std::optional<pc::Duration> until) {
    pollfd fds[2] = {{reader_.wake_fd(), POLLIN, 0}, {signals_.wake_fd(), POLLIN, 0}};
    if (!until) {
        ppoll(fds, 2, nullptr, nullptr);
        return;
    }
    pc::Duration left = *until - now();
    if (left.count() <= 0) {
        return;
    }
    timespec ts{time_t(left.count() / 1'000'000'000), long(left.count() % 1'000'000'000)};
    ppoll(fds, 2, &ts, nullptr);
}

std::optional<pc::Keystroke> Terminal::poll() {
    if (!started_ || released_) {
        return std::nullopt;
    }
    throw_if_ending();
    handle_signals();
    if (auto k = decoder_.take()) {
        return k;
    }
    read_input();
    throw_if_ending();
    return decoder_.take();
}

std::optional<pc::Keystroke> Terminal::wait(pc::Duration timeout) {
    const pc::Duration until = now() + timeout;
    bool blocked = false;
    // The screen was shown as the wait began and nothing was drawn during it: the next frame
    // is due a frame's time after the program goes on, so that what it draws in one go after
    // a key arrives as one frame.
    auto resume = [&](std::optional<pc::Keystroke> k) {
        if (blocked) {
            last_frame_ = pc_.clock().now();
        }
        return k;
    };
    for (;;) {
        if (auto k = poll()) {
            return resume(k);
        }
        if (!started_ || released_ || now() >= until) {
            return resume(std::nullopt);
        }
        std::optional<pc::Duration> held = decoder_.deadline();
        block(held && *held < until ? *held : until);
        blocked = true;
    }
}

}  // namespace voltab::terminal
