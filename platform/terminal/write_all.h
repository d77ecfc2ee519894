#pragma once

#include <string_view>

namespace voltab::terminal {

// Writes all of `text` to `fd`: through short writes and interruptions, and waiting while a
// non-blocking terminal is full. Stops quietly when the terminal is gone.
void write_all(int fd, std::string_view text);

}  // namespace voltab::terminal
