#pragma once

#include <cstdint>
#include <functional>

#include "platform/pc/clock.h"
#include "platform/pc/video_adapter.h"

namespace voltab::pc {

namespace crt_bit {
inline constexpr uint8_t display_inactive = 0x01;  // horizontal or vertical blank
inline constexpr uint8_t vertical_retrace = 0x08;
}  // namespace crt_bit

// The CRT status register (3DAh colour, 3BAh monochrome).
//
// In real pacing the beam is modelled on a virtual clock: every read reports the beam's
// state and then moves the beam to its next transition, as a polling loop would spin until
// it sees the change. Eight times a frame the virtual beam is re-synced to the real clock,
// sleeping off any lead, so pacing costs a few sleeps per frame and never one per cell.
// In instant pacing bit 0 flips on every read, so handshakes never wait.
class CrtStatus {
  public:
    // Timing of the two adapters, in nanoseconds.
    struct Timing {
        double line_ns;     // one scan line
        double active_ns;   // display-enable part of a visible line (bit 0 low)
        int visible_lines;  // lines with a display-enable part
        int total_lines;    // lines in one frame
        bool active_first;  // colour: active part first; mono: hsync reported as bit 0
    };
    static Timing timing(Adapter adapter);

    CrtStatus(Clock& clock, Adapter adapter, Pacing pacing);

    uint8_t read();
    Pacing pacing() const { return pacing_; }

    // Called whenever the virtual beam starts a new frame (the host shows a frame there).
    void on_frame(std::function<void()> callback) { on_frame_ = std::move(callback); }

    uint64_t reads() const { return reads_; }
    // Sleeps off whatever lead the virtual beam has over the real clock.
    void settle();

    static constexpr int syncs_per_frame = 8;

  private:
    uint8_t read_real();
    void sync();

    Clock& clock_;
    Pacing pacing_;
    Timing timing_;
    double frame_ns_;
    double beam_ns_ = 0;  // virtual beam time since base_
    Duration base_{0};    // real time at beam time 0
    double quantum_ns_;
    int64_t quantum_ = -1;
    int64_t frame_ = -1;
    bool started_ = false;
    uint8_t flip_ = 0;
    uint64_t reads_ = 0;
    std::function<void()> on_frame_;
};

}  // namespace voltab::pc
