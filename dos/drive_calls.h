#pragma once

#include <cstdint>
#include <string>

#include "platform/pc/pc.h"

namespace voltab::dos {

// The buffer DOS fills for the current directory (function 47h).
inline constexpr size_t current_directory_size = 64;

// Error of drive_directory_call for a function it does not offer (no DOS call is made).
inline constexpr int16_t unknown_function_error = -1;

// Function 1 get current directory, 2 change drive and directory, 3 make directory, 4 remove
// directory; drive comes back as the default drive (1 = A:), also after a failure; error is 0
// or the resident service's code. For function 1 the path receives the directory ended by a
// byte 0 (the caller passes at least 64 bytes; a shorter string gets as much of the result as
// fits, possibly without its byte 0); for 2 to 4 it ends in a byte 0 (a byte 0 is added after
// the string's bytes in any case, and a path longer than 255 bytes is cut there). Other
// function numbers give unknown_function_error. Registers are as on entry.
void drive_directory_call(pc::Pc& pc, int16_t& function, int16_t& drive, std::string& path,
                          int16_t& error);

// Issues interrupt `intno` through the resident service with the given registers; register
// bytes come back in the low 8 bits of their arguments. ds and es of -1 mean the program's
// data segment. Registers are as on entry.
void call_interrupt(pc::Pc& pc, int16_t& ds, int16_t& error, int16_t& intno, int16_t& es,
                    int16_t& si, int16_t& di, int16_t& ah, int16_t& al, int16_t& bh, int16_t& bl,
                    int16_t& ch, int16_t& cl, int16_t& dh, int16_t& dl);

}  // namespace voltab::dos
