#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace voltab::dosbase {

// A DOS path from its drive's root: the components as the caller spelt them (no "." or "..").
// Comparisons with host names ignore case; the DOS string of a path is upper-case.
using DosPath = std::vector<std::string>;

inline constexpr size_t max_directory_length = 63;  // a current directory, without drive and '\'
inline constexpr size_t max_path_length = 127;      // a whole path handed to a DOS call
inline constexpr uint8_t drive_count = 26;

// The drive prefix of a DOS path ("C:" or none) and the text after it.
struct DrivePrefix {
    std::optional<uint8_t> drive;  // 0 = A:
    std::string_view rest;
};

// Splits off "X:"; nothing when a colon follows something other than one letter.
std::optional<DrivePrefix> split_drive(std::string_view text);

// `rest` (the text after any drive prefix) as a path from the root: absolute when it starts
// with a backslash or slash, otherwise from `current`. "." stays, ".." goes up and stays at
// the root; empty components ("A\\B") are dropped. Nothing when a component holds a character
// DOS refuses in names (control characters, wildcards, quotes, '<', '>', '|', ':') or the
// result is longer than `max_path_length` as a DOS string.
std::optional<DosPath> normalize_dos_path(std::string_view rest, const DosPath& current);

// "UTIL\SUB": upper-case, backslashes, no drive letter and no leading backslash.
std::string dos_string(const DosPath& path);

// A host name that DOS can write as it is (upper-cased): printable ASCII, no refused character.
bool dos_expressible_name(std::string_view name);

char ascii_upper(char c);
std::string ascii_upper(std::string_view text);
bool equal_ignoring_case(std::string_view a, std::string_view b);

}  // namespace voltab::dosbase
