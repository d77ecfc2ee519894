/*
 * Finds the text buffer and status port through a BIOS query, and times single cell accesses by
 * polling that port.
 */
#include "video/video_target.h"

#include "platform/pc/crt_status.h"
#include "platform/pc/memory.h"
#include "platform/pc/ports.h"

namespace voltab::video {

namespace {
constexpr uint8_t int_video = 0x10;
constexpr uint8_t get_video_mode = 0x0F;
constexpr uint8_t mono_mode = 7;
constexpr uint8_t supported_columns = screen_columns;
using pc::crt_bit::display_inactive;
}  // namespace

std::optional<VideoTarget> video_target(pc::Pc& pc) {
    uint16_t saved_ax = pc.regs.ax.x;
    uint16_t saved_bx = pc.regs.bx.x;
    pc.regs.ax.set_h(get_video_mode);
    pc.interrupt(int_video);
    uint8_t mode = pc.regs.ax.l();
    uint8_t columns = pc.regs.ax.h();
    // Restored only after mode and columns are read, since the answer arrives in AX.
    pc.regs.ax.x = saved_ax;
    pc.regs.bx.x = saved_bx;
    if (columns != supported_columns) {
        return std::nullopt;
    }
    if (mode == mono_mode) {
        return VideoTarget{pc::seg::mono_video, pc::port::mono_status};
    }
    return VideoTarget{pc::seg::color_video, pc::port::color_status};
}

void retrace_handshake(pc::Pc& pc, uint16_t status_port) {
    // Lets a gap already under way run out, so that the second loop catches the start of a fresh
    // one; stopping in mid-gap could leave too little time for the access.
    for (uint32_t n = 0; n < max_status_polls; ++n) {
        if ((pc.in(status_port)&display_inactive) == 0) {
            break;
        }
    }
    for (uint32_t n = 0; n < max_status_polls; ++n) {
        if ((pc.in(status_port)&display_inactive) != 0) {
            break;
        }
    }
}

}  // namespace voltab::video
