#pragma once

#include <cstdint>

#include "platform/pc/clock.h"
#include "platform/pc/ports.h"
#include "platform/pc/sound.h"

namespace voltab::pc {

// PIT channel 2 (ports 42h/43h) and the speaker gate (port 61h bits 0 and 1). The speaker
// sounds while both gate bits are set; each sound it makes is observed with its length.
class Speaker {
  public:
    explicit Speaker(Clock& clock) : clock_(clock) {}

    void attach(Ports& ports);
    void set_sink(SoundSink& sink) { sink_ = &sink; }
    void set_observer(ToneObserver* observer) { observer_ = observer; }

    bool sounding() const { return (gate_ & 3) == 3; }

  private:
    void write_control(uint8_t value);
    void write_data(uint8_t value);
    void write_gate(uint8_t value);
    double frequency() const;
    void start();
    void stop();

    Clock& clock_;
    SoundSink* sink_ = &silence();  // never null
    ToneObserver* observer_ = nullptr;
    uint8_t control_ = 0;
    uint16_t divisor_ = 0;
    uint16_t pending_low_ = 0;
    bool low_next_ = true;
    uint8_t gate_ = 0;
    Duration started_{0};
    double started_hz_ = 0;
};

}  // namespace voltab::pc
