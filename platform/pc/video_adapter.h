#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace voltab::pc {

enum class Adapter { color, mono };
enum class Pacing { real, instant };

// What the BIOS knows about an adapter at power-on.
struct AdapterInfo {
    uint8_t bios_mode;
    uint16_t video_segment;
    uint16_t status_port;
    uint16_t crtc_port;
    uint16_t equipment_video_bits;  // bits 4-5 of the equipment word
};

AdapterInfo adapter_info(Adapter adapter);

std::optional<Adapter> parse_adapter(std::string_view text);
std::optional<Pacing> parse_pacing(std::string_view text);

}  // namespace voltab::pc
