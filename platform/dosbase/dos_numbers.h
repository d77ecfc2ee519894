#pragma once

#include <cstdint>

// DOS's interface in numbers: its interrupts and the functions (AH of interrupt 21h) this DOS
// offers. The program reaches them through dos/dos_functions.h.
namespace voltab::dosbase {

inline constexpr uint8_t dos_interrupt = 0x21;
inline constexpr uint8_t critical_error_interrupt = 0x24;

namespace dos_function {
inline constexpr uint8_t select_disk = 0x0E;
inline constexpr uint8_t current_disk = 0x19;
inline constexpr uint8_t set_transfer_area = 0x1A;
inline constexpr uint8_t set_vector = 0x25;
inline constexpr uint8_t get_transfer_area = 0x2F;
inline constexpr uint8_t get_version = 0x30;
inline constexpr uint8_t get_vector = 0x35;
inline constexpr uint8_t free_space = 0x36;
inline constexpr uint8_t make_directory = 0x39;
inline constexpr uint8_t remove_directory = 0x3A;
inline constexpr uint8_t change_directory = 0x3B;
inline constexpr uint8_t open = 0x3D;
inline constexpr uint8_t close = 0x3E;
inline constexpr uint8_t read = 0x3F;
inline constexpr uint8_t current_directory = 0x47;
inline constexpr uint8_t resize_block = 0x4A;
inline constexpr uint8_t exec = 0x4B;
inline constexpr uint8_t terminate = 0x4C;
inline constexpr uint8_t child_return_code = 0x4D;
inline constexpr uint8_t extended_error = 0x59;
}  // namespace dos_function

}  // namespace voltab::dosbase
