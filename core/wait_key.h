#pragma once

#include "core/key.h"
#include "core/system.h"

namespace voltab::core {

// Upper-cases one character code: a-z and seven code-page-437 letters.
int upper_case_code(int code);

// Polls the keyboard (int 16h) until a key is there, reads it, upper-cases both characters
// of it and stores the result in sys.key.
const Key& wait_key(System& sys);

// A key without waiting, as int 16h gives it, or nothing: (character, scan code).
bool read_key_now(System& sys, uint8_t& ch, uint8_t& scan);

// Polls the keyboard (int 16h) until a key is there and reads it, as int 16h gives it.
void wait_raw_key(System& sys, uint8_t& ch, uint8_t& scan);

}  // namespace voltab::core
