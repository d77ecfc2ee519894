#pragma once

#include <cstdint>

#include "platform/pc/far_ptr.h"

// Where things live in the emulated megabyte.
namespace voltab::pc::layout {

inline constexpr uint16_t dos_kernel_segment = 0x0070;  // DOS's own handlers
inline constexpr uint16_t program_psp = 0x1000;         // the program's PSP and memory block
inline constexpr uint16_t program_code = 0x1010;        // the program's code (resident service)
inline constexpr uint16_t program_data = 0x2000;        // DS: strings handed to DOS live here
inline constexpr uint16_t program_stack = 0x3000;       // SS, with SP starting at FFFEh
inline constexpr uint16_t program_stack_top = 0xFFFE;
inline constexpr uint16_t program_paragraphs = 0x3000;  // what the program keeps (PSP..stack)
inline constexpr uint16_t memory_top = 0xA000;          // conventional memory ends here

// The BIOS's default handler for every vector it does not serve: an IRET.
inline constexpr FarPtr bios_dummy_handler{0xF000, 0xFF53};
inline constexpr FarPtr bios_video_handler{0xF000, 0xF065};
inline constexpr FarPtr bios_keyboard_handler{0xF000, 0xE82E};

}  // namespace voltab::pc::layout
