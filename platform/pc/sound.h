#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/pc/clock.h"

namespace voltab::pc {

// Where the PC's sound goes: the host's audio or bell, or nowhere.
class SoundSink {
  public:
    virtual ~SoundSink() = default;
    // The speaker starts sounding at `hz`, or changes to it.
    virtual void speaker_on(double hz) = 0;
    virtual void speaker_off() = 0;
};

class SilentSink final : public SoundSink {
  public:
    void speaker_on(double) override {}
    void speaker_off() override {}
};

// Nowhere: the sink of a PC whose sound has been taken away.
inline SoundSink& silence() {
    static SilentSink silent;
    return silent;
}

enum class ToneSource { timed, speaker_port };

// One sound the PC made: frequency, length in timer ticks, and how it was made.
struct ToneRecord {
    double hz;
    double ticks;
    ToneSource source;
};

// Told of each sound the PC makes (a timed tone as it starts, a port-driven one when it
// stops and its length is known); none is attached outside tests.
class ToneObserver {
  public:
    virtual ~ToneObserver() = default;
    virtual void heard(const ToneRecord& tone) = 0;
};

inline constexpr double ticks_per_second = 18.2065;
inline constexpr double pit_clock_hz = 1193182.0;

inline Duration ticks_to_duration(double ticks) {
    return Duration(int64_t(ticks / ticks_per_second * 1e9 + 0.5));
}

}  // namespace voltab::pc
