#include "dos/service_functions.h"
#include "platform/pc/ports.h"

namespace voltab::dos {

namespace {

constexpr uint8_t channel2_square_wave = 0xB6;  // channel 2, low then high byte, mode 3
constexpr uint16_t high_note_divisor = 0x0533;  // 1,193,182 Hz / 1331: about 896 Hz
constexpr uint16_t low_note_divisor = 0x0633;   // / 1587: about 752 Hz
constexpr uint8_t speaker_on_bits = 0x03;       // gate channel 2 and drive the speaker
constexpr uint64_t high_note_loops = 0x2400;
constexpr uint64_t low_note_loops = 0x3400;
constexpr uint64_t cycles_per_loop = 17;  // a taken LOOP on the 8088

void set_divisor(pc::Pc& pc, uint16_t divisor) {
    pc.out(pc::port::pit_channel2, uint8_t(divisor));
    pc.out(pc::port::pit_channel2, uint8_t(divisor >> 8));
}

}  // namespace

void error_tone(pc::Pc& pc) {
    pc.out(pc::port::pit_control, channel2_square_wave);
    set_divisor(pc, high_note_divisor);
    const uint8_t gate = pc.in(pc::port::speaker_gate);
    pc.out(pc::port::speaker_gate, uint8_t(gate | speaker_on_bits));
    pc.timer().spend_cycles(high_note_loops * cycles_per_loop);
    set_divisor(pc, low_note_divisor);
    pc.timer().spend_cycles(low_note_loops * cycles_per_loop);
    pc.out(pc::port::speaker_gate, gate);
}

}  // namespace voltab::dos
