#pragma once

#include <cstdint>
#include <functional>

#include "platform/pc/clock.h"
#include "platform/pc/sound.h"

namespace voltab::pc {

// Timed sounds and waits: the tone of a frequency for a number of timer ticks, the standard
// beep, waits of whole seconds, and the time an 8088 would spend in a busy loop.
class Timer {
  public:
    static constexpr double beep_hz = 800.0;
    static constexpr double beep_ticks = 4.5;
    static constexpr double cpu_hz = 4772727.0;

    explicit Timer(Clock& clock) : clock_(clock) {}

    void set_sink(SoundSink& sink) { sink_ = &sink; }
    void set_observer(ToneObserver* observer) { observer_ = observer; }
    // Called before the program waits for time (a tone, a pause): what it has drawn must be
    // on the screen while it waits, as on a real display.
    void on_wait(std::function<void()> callback) { on_wait_ = std::move(callback); }
    // With the sound off a tone is still observed but takes no time: there is nothing to wait for.
    void set_tones_take_time(bool on) { tones_take_time_ = on; }

    void tone(double hz, double ticks);
    void beep() { tone(beep_hz, beep_ticks); }
    void wait_seconds(int seconds);
    // Spends the time that `cycles` clock cycles of the original processor take.
    void spend_cycles(uint64_t cycles);

  private:
    Clock& clock_;
    SoundSink* sink_ = &silence();  // never null
    ToneObserver* observer_ = nullptr;
    bool tones_take_time_ = true;
    std::function<void()> on_wait_;
};

}  // namespace voltab::pc
