#pragma once

#include <cstdint>

#include "platform/pc/far_ptr.h"
#include "platform/pc/layout.h"
#include "platform/pc/pc.h"

namespace voltab::dos {

inline constexpr uint8_t service_interrupt = 0x66;

// Where the service lives in the program's code segment.
inline constexpr pc::FarPtr service_handler_address{pc::layout::program_code, 0x0100};
inline constexpr pc::FarPtr critical_error_handler_address{pc::layout::program_code, 0x0200};
// Stands in for a saved critical-error vector that leads nowhere: fails the call, records
// nothing.
inline constexpr pc::FarPtr fail_critical_error_address{pc::layout::program_code, 0x0210};
inline constexpr pc::FarPtr transfer_area_address{pc::layout::program_code, 0x0300};
inline constexpr uint16_t transfer_area_size = 240;

// Function numbers of interrupt 66h (AH).
namespace service_function {
inline constexpr uint8_t write_text = 1;
inline constexpr uint8_t dos_call = 2;
inline constexpr uint8_t hook_critical_errors = 3;
inline constexpr uint8_t release_critical_errors = 4;
inline constexpr uint8_t video_info = 5;
inline constexpr uint8_t set_transfer_area = 6;
inline constexpr uint8_t error_tone = 7;
inline constexpr uint8_t any_interrupt = 8;
}  // namespace service_function

// Functions of service_control.
namespace control_function {
inline constexpr int16_t install = 1;
inline constexpr int16_t set_video = 2;
inline constexpr int16_t remove = 99;
}  // namespace control_function

// Function numbers outside 1..8 return carry set and this code (DOS's "invalid function").
inline constexpr uint16_t invalid_function_code = 0x0101;

// The resident service's own state, kept beside its code (one per program). The handlers
// registered at install refer to it, so it must stay where it is while installed.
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
// is 0, or -1 for any other function. A second install, or a removal without install, is
// refused with status -1 and changes nothing. Removal while critical errors are still hooked
// gives interrupt 24h back first. A saved vector that leads to no handler is never put back:
// interrupt 66h then gets the BIOS's default IRET handler. Registers are as on entry.
void service_control(pc::Pc& pc, ResidentService& service, int16_t& function, int16_t& status);

// The interrupt 66h handler and the critical-error handler (registered by install).
pc::HandlerExit service_handler(pc::Pc& pc, ResidentService& service);
pc::HandlerExit critical_error_handler(pc::Pc& pc, ResidentService& service);

}  // namespace voltab::dos
