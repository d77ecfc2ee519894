#include "platform/pc/clock.h"

#include <thread>

namespace voltab::pc {

Duration HostClock::now() {
    return std::chrono::duration_cast<Duration>(
        std::chrono::steady_clock::now().time_since_epoch());
}

void HostClock::sleep_for(Duration d) {
    if (d.count() > 0) {
        std::this_thread::sleep_for(d);
    }
}

}  // namespace voltab::pc
