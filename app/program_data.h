#pragma once

#include <array>
#include <string>

namespace voltab::app {

inline constexpr int path_field_length = 24;

// Texts set once at start-up and read-only afterwards.
struct ProgramData {
    std::string data_file_path;
    std::string title_text;
    std::array<std::string, 27> drive_roots;  // 1 = "A:\" .. 26 = "Z:\"; entry 0 unused
};

}  // namespace voltab::app
