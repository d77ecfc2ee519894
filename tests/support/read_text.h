#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace voltab::test {

// The bytes of `file` as they are; empty when it cannot be read.
inline std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace voltab::test
