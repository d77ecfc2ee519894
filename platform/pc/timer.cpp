#include "platform/pc/timer.h"

namespace voltab::pc {

void Timer::tone(double hz, double ticks) {
    if (observer_) {
        observer_->heard(ToneRecord{hz, ticks, ToneSource::timed});
    }
    Duration started = clock_.now();
    sink_->speaker_on(hz);
    if (tones_take_time_) {
        if (on_wait_) {
            on_wait_();
        }
        // The screen is shown while the tone sounds: its time is part of the tone's.
        clock_.sleep_for(ticks_to_duration(ticks) - (clock_.now() - started));
    }
    sink_->speaker_off();
}

void Timer::wait_seconds(int seconds) {
    if (seconds > 0) {
        if (on_wait_) {
            on_wait_();
        }
        clock_.sleep_for(std::chrono::seconds(seconds));
    }
}

void Timer::spend_cycles(uint64_t cycles) {
    clock_.sleep_for(Duration(int64_t(double(cycles) / cpu_hz * 1e9)));
}

}  // namespace voltab::pc
