#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Text in UTF-8, as Linux editors write it, beside the IBM PC character set (CP437) that DOS
// and its programs read.
namespace voltab::dosbase {

// The length of the well-formed UTF-8 sequence that starts at `at` (1 for an ASCII byte), or 0
// where none does: a stray continuation byte, a sequence cut short, an overlong form, a
// surrogate, or beyond U+10FFFF.
size_t utf8_sequence_length(std::string_view text, size_t at);

// The code point of one well-formed sequence (as utf8_sequence_length measured it).
char32_t utf8_code_point(std::string_view sequence);

// Whether all of `text` is well-formed UTF-8.
bool is_utf8(std::string_view text);

// A UTF-8 text file as a DOS program reads a text file: in CP437, one byte a character. Each
// character beyond ASCII becomes the CP437 code 80h-FFh of its glyph (e acute 82h, the box
// lines), or "?" where CP437 has none; a glyph that CP437 keeps among the control codes is "?"
// too, since a text file reads those as controls (the arrow of 1Ah would end the file). A
// byte-order mark at the start goes. Nothing for a text that needs no change (ASCII alone) or
// is not UTF-8 (it is CP437 already, as DOS's own files are).
std::optional<std::string> cp437_of_utf8(std::string_view text);

}  // namespace voltab::dosbase
