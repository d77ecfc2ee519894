#pragma once

#include <cstdint>

#include "platform/dosbase/dos_numbers.h"
#include "platform/pc/pc.h"

namespace voltab::doskernel {

// Where on the disk DOS was working (AH bits 1-2 at int 24h).
enum class CriticalArea : uint8_t { dos = 0, fat = 1, directory = 2, data = 3 };

// The handler's answer in AL.
enum class CriticalAction : uint8_t { ignore = 0, retry = 1, abort = 2, fail = 3 };

// Issues int 24h as DOS does: AH = disk error (bit 7 clear) with the area, bit 0 for a write
// and fail, retry and ignore allowed (bits 3-5); AL = drive (0 = A:); DI's low byte = `code`;
// BP:SI = `device`. Every register and flag is as before afterwards, whatever the handler did.
CriticalAction issue_critical_error(pc::Pc& pc, uint8_t drive, uint8_t code, CriticalArea area,
                                    bool write, pc::FarPtr device);

}  // namespace voltab::doskernel
