#pragma once

#include "platform/pc/pc.h"

// The program's tones: a frequency and a length in timer ticks (18.2 a second). The standard
// beep before a fatal error line is the timer's own (Timer::beep).
namespace voltab::core {

struct Tone {
    double hz;
    double ticks;
};

inline constexpr Tone no_meaning_tone{1000, 3};  // a key without a meaning; no notes file
inline constexpr Tone attention_tone{4000, 1};
inline constexpr Tone final_tone{5000, 1};  // the program's last

inline void sound(pc::Pc& pc, Tone tone) {
    pc.timer().tone(tone.hz, tone.ticks);
}

}  // namespace voltab::core
