#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console.h"
#include "platform/interpreter/child_process.h"
#include "platform/interpreter/command_aliases.h"
#include "platform/interpreter/interpreter_host.h"
#include "platform/interpreter/program_search.h"
#include "platform/pc/terminal_handover.h"

namespace voltab::interpreter {

// The program that DOS EXEC starts for COMSPEC. `run` gets the command tail and returns the
// exit code that DOS keeps for the child.
class CommandInterpreter {
  public:
    virtual ~CommandInterpreter() = default;
    virtual int run(std::string_view command_tail) = 0;
};

// The built-in interpreter: "/C line" runs one host program with no host shell in between.
//
// The first word of the line is the program, the rest its arguments, split on runs of blanks
// and tabs; every other character (';', '|', '$(', backquotes, quotes) is plain argument
// text. The program is found as ProgramSearch says. The child runs in the host directory of
// DOS's current directory, with default signal dispositions, no blocked signals and no
// inherited descriptors beyond 0, 1 and 2 (see ChildProcess).
//
// A tail without "/C" would start an interactive shell: this interpreter offers none and
// returns 0 at once, as it does for "/C" with an empty line. What stops a command is said in
// one line through the console, the terminal untouched, and the exit code tells it: "Bad
// command or file name" (exit_not_found) for a name that answers to nothing; a current
// directory that does not answer in time or cannot be entered, or a program that cannot be
// run (exit_not_executable).
class HostCommandInterpreter final : public CommandInterpreter {
  public:
    HostCommandInterpreter(console::Console& console, pc::TerminalHandover& terminal,
                           InterpreterHost& host, Aliases aliases, std::string host_path_env);

    int run(std::string_view command_tail) override;

  private:
    void say(const std::string& line);
    void reap_abandoned();

    console::Console& console_;
    pc::TerminalHandover& terminal_;
    InterpreterHost& host_;
    ProgramSearch search_;
    std::vector<pid_t> abandoned_;  // children whose directory did not answer
};

// The line after "/C" (case-insensitive) in a command tail, up to its carriage return, or
// nothing when the tail does not start with "/C".
std::optional<std::string_view> command_line_of(std::string_view command_tail);

}  // namespace voltab::interpreter
