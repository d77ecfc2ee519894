#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace voltab::app {

// The program's one setting: 24 characters of initialised data ("PATH C:\UTIL" and blanks as
// delivered) between two fixed markers, so that voltab-set-data-path can rewrite it in a built
// binary.
inline constexpr size_t path_field_length = 24;
inline constexpr std::string_view path_field_begin_marker = "<<VOLTAB:PATH-FIELD>";
inline constexpr std::string_view path_field_end_marker = "<VOLTAB:PATH-FIELD>>";

// The 24 characters as they stand in this binary.
std::string path_field();

// The directory of characters 6 to 24 up to the first blank, followed by "\VOLTAB.DAT".
std::string build_data_file_path(std::string_view field);

}  // namespace voltab::app
