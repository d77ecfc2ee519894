#pragma once

#include <string>

namespace voltab::doskernel {

// Writes `text` to `path` whole or not at all: a temporary file beside it, then rename.
// Returns 0 or the errno of what failed.
int replace_file(const std::string& path, const std::string& text);

}  // namespace voltab::doskernel
