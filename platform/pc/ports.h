#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>

namespace voltab::pc {

namespace port {
inline constexpr uint16_t pit_channel2 = 0x42;
inline constexpr uint16_t pit_control = 0x43;
inline constexpr uint16_t speaker_gate = 0x61;
inline constexpr uint16_t mono_crtc = 0x3B4;
inline constexpr uint16_t mono_status = 0x3BA;
inline constexpr uint16_t color_crtc = 0x3D4;
inline constexpr uint16_t color_status = 0x3DA;
}  // namespace port

// The I/O port space. Devices map the ports they decode; unknown ports read FFh and
// ignore writes, as an open bus does.
class Ports {
  public:
    using Reader = std::function<uint8_t()>;
    using Writer = std::function<void(uint8_t)>;

    void map(uint16_t number, Reader reader, Writer writer);
    uint8_t in(uint16_t number);
    void out(uint16_t number, uint8_t value);

  private:
    struct Device {
        Reader reader;
        Writer writer;
    };
    std::unordered_map<uint16_t, Device> devices_;
};

}  // namespace voltab::pc
