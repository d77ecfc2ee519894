#include "platform/pc/crt_status.h"

#include <cmath>

namespace voltab::pc {

CrtStatus::Timing CrtStatus::timing(Adapter adapter) {
    if (adapter == Adapter::mono) {
        // 54.25 us lines; bit 0 reports the 8.3 us horizontal sync of every line. A frame
        // (50 Hz) is only the unit of re-syncing here: there is no vertical gap.
        return Timing{54250.0, 54250.0 - 8300.0, 369, 369, false};
    }
    // CGA: 262 lines of 63.695 us; display enable for 44.70 us of each of 200 lines.
    return Timing{63695.0, 44700.0, 200, 262, true};
}

CrtStatus::CrtStatus(Clock& clock, Adapter adapter, Pacing pacing)
    : clock_(clock), pacing_(pacing), timing_(timing(adapter)) {
    frame_ns_ = timing_.line_ns * timing_.total_lines;
    quantum_ns_ = frame_ns_ / syncs_per_frame;
}

uint8_t CrtStatus::read() {
    ++reads_;
    if (pacing_ == Pacing::instant) {
        flip_ ^= crt_bit::display_inactive;
        return uint8_t(0xF0 | flip_ | (flip_ ? crt_bit::vertical_retrace : 0));
    }
    return read_real();
}

void CrtStatus::settle() {
    if (!started_) {
        return;
    }
    double real_ns = double((clock_.now() - base_).count());
    if (beam_ns_ > real_ns) {
        clock_.sleep_for(Duration(int64_t(beam_ns_ - real_ns)));
    }
}

void CrtStatus::sync() {
    double real_ns = double((clock_.now() - base_).count());
    if (beam_ns_ > real_ns) {
        clock_.sleep_for(Duration(int64_t(beam_ns_ - real_ns)));
    } else if (real_ns - beam_ns_ > frame_ns_) {
        // The program did other things for a while: the beam went on without it.
        beam_ns_ = real_ns;
    }
    quantum_ = int64_t(beam_ns_ / quantum_ns_);
    int64_t frame = int64_t(beam_ns_ / frame_ns_);
    if (frame != frame_) {
        frame_ = frame;
        if (on_frame_) {
            on_frame_();
        }
    }
}

uint8_t CrtStatus::read_real() {
    if (!started_) {
        started_ = true;
        base_ = clock_.now();
    }
    if (int64_t(beam_ns_ / quantum_ns_) != quantum_) {
        sync();
    }
    int64_t frame = int64_t(beam_ns_ / frame_ns_);
    double frame_start = double(frame) * frame_ns_;
    double in_frame = beam_ns_ - frame_start;
    int line = int(in_frame / timing_.line_ns);
    double line_start = frame_start + line * timing_.line_ns;
    double in_line = beam_ns_ - line_start;

    bool visible = line < timing_.visible_lines;
    bool active = visible && in_line < timing_.active_ns;
    uint8_t value = 0xF0;
    if (!active) {
        value |= crt_bit::display_inactive;
    }
    if (timing_.active_first && !visible) {
        value |= crt_bit::vertical_retrace;
    }

    // Move the beam to the next change of bit 0.
    if (active) {
        beam_ns_ = line_start + timing_.active_ns;
    } else if (visible && line + 1 < timing_.visible_lines) {
        beam_ns_ = line_start + timing_.line_ns;
    } else {
        beam_ns_ = frame_start + frame_ns_;
    }
    return value;
}

}  // namespace voltab::pc
