#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace voltab::terminal {

// Takes the character type (LC_CTYPE) from the environment, as a curses program does: ncursesw
// writes its characters in it, so it is the terminal's. A locale that is not installed is
// taken by its name: C.UTF-8 for a UTF-8 one, else C. True when the characters are UTF-8.
bool take_locale_characters();

// Whether a locale's name says that its character set is UTF-8 ("en_US.UTF-8", "C.utf8").
bool names_utf8(std::string_view locale_name);

// The byte that carries `ch` in the current locale's character set, as one printable
// character; nothing where the set has no such byte (a multibyte character of a legacy
// encoding may be two columns wide, and is not taken either).
std::optional<std::string> locale_byte_of(char32_t ch);

}  // namespace voltab::terminal
