#include "platform/pc/video_adapter.h"

#include "platform/pc/memory.h"
#include "platform/pc/ports.h"

namespace voltab::pc {

AdapterInfo adapter_info(Adapter adapter) {
    if (adapter == Adapter::mono) {
        return {7, seg::mono_video, port::mono_status, port::mono_crtc, 0x30};
    }
    return {3, seg::color_video, port::color_status, port::color_crtc, 0x20};
}

std::optional<Adapter> parse_adapter(std::string_view text) {
    if (text == "color") {
        return Adapter::color;
    }
    if (text == "mono") {
        return Adapter::mono;
    }
    return std::nullopt;
}

std::optional<Pacing> parse_pacing(std::string_view text) {
    if (text == "real") {
        return Pacing::real;
    }
    if (text == "instant") {
        return Pacing::instant;
    }
    return std::nullopt;
}

}  // namespace voltab::pc
