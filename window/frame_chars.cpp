#include "window/frame_chars.h"

#include <array>
#include <cstddef>

namespace voltab::window {

namespace {
constexpr std::array<FrameChars, 5> styles{{
    {218, 196, 191, 179, 179, 192, 196, 217},  // single line
    {201, 205, 187, 186, 186, 200, 205, 188},  // double line
    {214, 196, 183, 186, 186, 211, 196, 189},  // double sides, single top and bottom
    {213, 205, 184, 179, 179, 212, 205, 190},  // single sides, double top and bottom
    {17, 205, 187, 186, 186, 200, 205, 188},   // double line, marked top-left corner
}};
}  // namespace

const FrameChars* frame_chars(int16_t frame_style) {
    if (frame_style < frame_single || frame_style > frame_marked) {
        return nullptr;
    }
    return &styles[std::size_t(frame_style - frame_single)];
}

}  // namespace voltab::window
