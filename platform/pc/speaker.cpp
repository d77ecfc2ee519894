#include "platform/pc/speaker.h"

namespace voltab::pc {

void Speaker::attach(Ports& ports) {
    ports.map(port::pit_control, nullptr, [this](uint8_t v) { write_control(v); });
    ports.map(port::pit_channel2, nullptr, [this](uint8_t v) { write_data(v); });
    ports.map(
        port::speaker_gate, [this] { return gate_; }, [this](uint8_t v) { write_gate(v); });
}

double Speaker::frequency() const {
    uint32_t d = divisor_ == 0 ? 65536u : divisor_;
    return pit_clock_hz / d;
}

void Speaker::write_control(uint8_t value) {
    // Only channel 2 is wired; a control word for it restarts the low/high byte sequence.
    if ((value >> 6) == 2) {
        control_ = value;
        low_next_ = true;
    }
}

void Speaker::write_data(uint8_t value) {
    uint8_t access = (control_ >> 4) & 3;
    if (access == 1) {
        divisor_ = value;
    } else if (access == 2) {
        divisor_ = uint16_t(value << 8);
    } else if (low_next_) {
        pending_low_ = value;
        low_next_ = false;
        return;
    } else {
        divisor_ = uint16_t(pending_low_ | (value << 8));
        low_next_ = true;
    }
    if (sounding()) {
        stop();
        start();
    }
}

void Speaker::write_gate(uint8_t value) {
    bool was = sounding();
    gate_ = value;
    if (!was && sounding()) {
        start();
    } else if (was && !sounding()) {
        stop();
    }
}

void Speaker::start() {
    started_ = clock_.now();
    started_hz_ = frequency();
    sink_->speaker_on(started_hz_);
}

void Speaker::stop() {
    sink_->speaker_off();
    if (observer_) {
        double seconds = double((clock_.now() - started_).count()) / 1e9;
        observer_->heard(
            ToneRecord{started_hz_, seconds * ticks_per_second, ToneSource::speaker_port});
    }
}

}  // namespace voltab::pc
