#pragma once

#include <cstdint>
#include <string>

#include "platform/pc/pc.h"

namespace voltab::dos {

// Function 1 get current directory, 2 change drive and directory, 3 make directory, 4 remove
// directory; drive comes back as the default drive (1 = A:), also after a failure; error is 0
// or the resident service's code. For function 1 the path receives the directory ended by a
// byte 0 (the caller passes at least 64 bytes); for 2 to 4 it ends in a byte 0.
void drive_directory_call(pc::Pc& pc, int16_t& function, int16_t& drive, std::string& path,
                          int16_t& error);

// Issues interrupt `intno` through the resident service with the given registers; register
// bytes come back in the low 8 bits of their arguments.
void call_interrupt(pc::Pc& pc, int16_t& ds, int16_t& error, int16_t& intno, int16_t& es,
                    int16_t& si, int16_t& di, int16_t& ah, int16_t& al, int16_t& bh, int16_t& bl,
                    int16_t& ch, int16_t& cl, int16_t& dh, int16_t& dl);

}  // namespace voltab::dos
