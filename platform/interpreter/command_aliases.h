#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace voltab::interpreter {

// Command names the interpreter knows before any directory: the upper-case DOS name, then the
// host program with the arguments that come before the command line's own.
using Aliases = std::map<std::string, std::vector<std::string>>;

// Words separated by runs of blanks and tabs. No quoting: every other character is text.
std::vector<std::string> split_blanks(std::string_view text);

}  // namespace voltab::interpreter
