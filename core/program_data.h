#pragma once

#include <array>
#include <string>

namespace voltab::core {

// Drive numbers: 1 = A: .. 26 = Z: (the letter's code minus 64); 0 is the current drive.
inline constexpr int first_drive = 1;
inline constexpr int last_drive = 26;
inline constexpr int first_listed_drive = 3;  // C:, where the drive report begins
constexpr char drive_letter(int drive) {
    return char('A' - first_drive + drive);
}
constexpr int drive_number(char upper_letter) {
    return upper_letter - 'A' + first_drive;
}
// A text for each drive number, entry 0 unused.
using DriveTable = std::array<std::string, last_drive + 1>;

// Texts set once at start-up and read-only afterwards.
struct ProgramData {
    std::string data_file_path;
    std::string title_text;
    DriveTable drive_roots;  // "A:\" .. "Z:\"
};

}  // namespace voltab::core
