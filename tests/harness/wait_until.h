#pragma once

// Waiting on something another process does: `done` asked every `poll` until it holds or
// `limit` has passed.

#include <chrono>
#include <thread>

namespace voltab::harness {

template <class Done>
bool wait_until(std::chrono::milliseconds limit, Done done,
                std::chrono::milliseconds poll = std::chrono::milliseconds(10)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(poll);
    }
    return true;
}

}  // namespace voltab::harness
