#pragma once

#include <optional>

namespace voltab::host {

// The command line: --help and --version are the only arguments read, the first of them that
// appears decides, and any other argument is ignored. For either of the two the answer goes to
// standard output and the exit status comes back (0, or 1 when it could not be written); for a
// command line without them nothing comes back and the program runs. The terminal is never
// touched and the settings are not read, so help comes even when a setting is wrong.
std::optional<int> answer_command_line(int argc, const char* const* argv);

}  // namespace voltab::host
