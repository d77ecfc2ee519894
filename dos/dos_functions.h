#pragma once

#include <cstdint>

#include "platform/pc/far_ptr.h"
#include "platform/pc/pc.h"

namespace voltab::dos {

inline constexpr uint8_t dos_interrupt = 0x21;
inline constexpr uint8_t critical_error_interrupt = 0x24;

// DOS function numbers (AH of interrupt 21h).
namespace dos_function {
inline constexpr uint8_t select_disk = 0x0E;
inline constexpr uint8_t current_disk = 0x19;
inline constexpr uint8_t set_transfer_area = 0x1A;
inline constexpr uint8_t set_vector = 0x25;
inline constexpr uint8_t get_vector = 0x35;
inline constexpr uint8_t free_space = 0x36;
inline constexpr uint8_t make_directory = 0x39;
inline constexpr uint8_t remove_directory = 0x3A;
inline constexpr uint8_t change_directory = 0x3B;
inline constexpr uint8_t current_directory = 0x47;
}  // namespace dos_function

// DOS 35h: the vector of interrupt `number` (ES:BX). Changes AX, BX and ES.
pc::FarPtr dos_get_vector(pc::Pc& pc, uint8_t number);
// DOS 25h: interrupt `number` to DS:DX = `target`. Changes AX and DX; DS is kept.
void dos_set_vector(pc::Pc& pc, uint8_t number, pc::FarPtr target);

}  // namespace voltab::dos
