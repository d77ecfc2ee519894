#pragma once

#include <cstdint>

namespace voltab::pc {

namespace flag {
inline constexpr uint16_t carry = 0x0001;
inline constexpr uint16_t zero = 0x0040;
inline constexpr uint16_t trap = 0x0100;
inline constexpr uint16_t interrupt = 0x0200;
}  // namespace flag

// A general register with its high and low byte views (AX = AH:AL).
struct RegisterPair {
    uint16_t x = 0;

    uint8_t h() const { return uint8_t(x >> 8); }
    uint8_t l() const { return uint8_t(x); }
    void set_h(uint8_t v) { x = uint16_t((x & 0x00FF) | (v << 8)); }
    void set_l(uint8_t v) { x = uint16_t((x & 0xFF00) | v); }
    void set(uint8_t high, uint8_t low) { x = uint16_t((high << 8) | low); }
};

struct Registers {
    RegisterPair ax, bx, cx, dx;
    uint16_t si = 0, di = 0, bp = 0, sp = 0;
    uint16_t cs = 0, ip = 0, ds = 0, es = 0, ss = 0;
    uint16_t flags = 0x0002;

    bool test(uint16_t mask) const { return (flags & mask) != 0; }
    void put(uint16_t mask, bool on) {
        flags = on ? uint16_t(flags | mask) : uint16_t(flags & ~mask);
    }

    bool carry() const { return test(flag::carry); }
    void set_carry(bool on) { put(flag::carry, on); }
    bool zero() const { return test(flag::zero); }
    void set_zero(bool on) { put(flag::zero, on); }
    bool interrupts_enabled() const { return test(flag::interrupt); }
    void set_interrupts(bool on) { put(flag::interrupt, on); }
};

}  // namespace voltab::pc
