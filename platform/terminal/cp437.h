#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace voltab::terminal {

// The IBM PC character set as Unicode: every code has a glyph (01h-1Fh and 7Fh included);
// 00h is a blank and FFh the no-break space, which shows as a blank too.
char32_t cp437_to_unicode(uint8_t code);

// The CP437 code that shows `cp`, if there is one (a few look-alikes are accepted too).
std::optional<uint8_t> unicode_to_cp437(char32_t cp);

// Appends the UTF-8 encoding of `cp` (a valid scalar value).
void append_utf8(std::string& out, char32_t cp);

}  // namespace voltab::terminal
