#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/interpreter/command_aliases.h"
#include "platform/interpreter/interpreter_host.h"

namespace voltab::interpreter {

// What a command line comes to: the host argv to start, empty when no program answers to its
// first word.
struct Command {
    std::vector<std::string> argv;
    bool unreachable = false;  // DOS's current directory did not answer in time
};

// The program a command line names and its host arguments. The first word is found as an
// alias first, then in DOS's current directory, then in each directory of the host PATH,
// matching file names without regard to case (the exact spelling first) and only executable
// regular files; a first word that is itself a DOS path (a drive and colon, or a backslash)
// is resolved as one. An argument that is a DOS path on a mapped drive becomes its host path.
class ProgramSearch {
  public:
    ProgramSearch(InterpreterHost& host, Aliases aliases, std::string host_path_env);

    Command command_for(std::string_view line);

  private:
    std::optional<std::string> find_program(std::string_view name, bool& unreachable);
    std::optional<std::string> find_on_path(std::string_view name);
    std::string host_argument(const std::string& word);

    InterpreterHost& host_;
    Aliases aliases_;
    std::string host_path_env_;
};

}  // namespace voltab::interpreter
