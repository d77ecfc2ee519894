#pragma once

#include <cstdint>

#include "platform/pc/far_ptr.h"
#include "platform/pc/pc.h"

namespace voltab::dos {

inline constexpr uint8_t service_interrupt = 0x66;

// The resident service's own state, kept beside its code (one per program).
struct ResidentService {
    pc::FarPtr previous_service_vector{};
    uint16_t video_segment = 0;
    uint8_t retrace_sync = 0;
    uint16_t critical_error_code = 0;
    pc::FarPtr previous_critical_vector{};
    bool installed = false;
    bool critical_errors_hooked = false;
};

// Function 1 installs, 2 sets the video segment (or -1: retrace wait off), 99 removes; status
// is 0, or -1 for any other function.
void service_control(pc::Pc& pc, ResidentService& service, int16_t& function, int16_t& status);

}  // namespace voltab::dos
