#pragma once

#include <cstdint>

#include "platform/dosbase/dos_numbers.h"
#include "platform/pc/far_ptr.h"
#include "platform/pc/pc.h"

namespace voltab::dos {

// DOS's interrupts and function numbers (AH of interrupt 21h), as the program calls them.
using dosbase::critical_error_interrupt;
using dosbase::dos_interrupt;
namespace dos_function = dosbase::dos_function;

// DOS 35h: the vector of interrupt `number` (ES:BX). Changes AX, BX and ES.
pc::FarPtr dos_get_vector(pc::Pc& pc, uint8_t number);
// DOS 25h: interrupt `number` to DS:DX = `target`. Changes AX and DX; DS is kept.
void dos_set_vector(pc::Pc& pc, uint8_t number, pc::FarPtr target);

}  // namespace voltab::dos
