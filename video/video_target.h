#pragma once

#include <cstdint>
#include <optional>

#include "platform/pc/pc.h"
#include "video/video.h"

// The video buffer and status port of the current mode, and the retrace handshake, shared by
// the direct video routines.
namespace voltab::video {

struct VideoTarget {
    uint16_t segment;
    uint16_t status_port;
};

// Asks the BIOS for the mode (int 10h, AH = 0Fh) and picks the buffer and port. Nothing when
// the mode does not have 80 columns. AX and BX are restored.
std::optional<VideoTarget> video_target(pc::Pc& pc);

// Waits for the display-inactive bit 0 to read 0 and then 1. Each wait gives up after
// `max_status_polls` reads, so a port that never changes (no adapter answers it) cannot hang
// the program; a real adapter changes the bit within one scan line or one vertical blank.
void retrace_handshake(pc::Pc& pc, uint16_t status_port);

inline constexpr uint32_t max_status_polls = 1u << 16;

// Linear position of (row, col); in 32 bits, so far-off coordinates never wrap onto the screen.
inline int32_t linear_position(int16_t row, int16_t col) {
    return (int32_t{row} - 1) * screen_columns + (int32_t{col} - 1);
}

inline bool on_screen(int32_t position) {
    return position >= 0 && position < screen_cells;
}

inline uint16_t cell_offset(int32_t position) {
    return uint16_t(position * 2);
}

}  // namespace voltab::video
