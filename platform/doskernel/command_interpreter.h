#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console.h"
#include "platform/doskernel/child_process.h"
#include "platform/doskernel/command_aliases.h"
#include "platform/pc/host.h"

namespace voltab::doskernel {

// The program that DOS EXEC starts for COMSPEC. `run` gets the command tail and returns the
// exit code that DOS keeps for the child.
class CommandInterpreter {
  public:
    virtual ~CommandInterpreter() = default;
    virtual int run(std::string_view command_tail) = 0;
};

// DOS's current drive and directory: on the host, and as DOS names it ("D:\SHARE"); whether
// its drive answered in time.
struct CurrentPlace {
    std::string host_path;
    std::string dos_path;
    bool reachable = true;
};

enum class Answer { found, missing, no_answer };

// A program searched for in one directory.
struct Search {
    Answer answer = Answer::missing;
    std::string path;  // found: the host path
};

// The host as the interpreter needs it: every call that can block on a share comes back
// within the deadline (the kernel makes them in its helpers).
class InterpreterHost {
  public:
    virtual ~InterpreterHost() = default;
    // A DOS path (C:\UTIL\VOLTAB.DAT, \VOLTAB.DAT, NOTES.TXT) to the host path it names, the
    // part that exists resolved and the rest as written; nothing off the mapped drives.
    virtual std::optional<std::string> host_path(std::string_view dos_path) = 0;
    virtual CurrentPlace current_place() = 0;
    // The executable file named `name`, ignoring case, in DOS's current directory or in a
    // host directory (absolute).
    virtual Search find_in_current_directory(std::string_view name) = 0;
    virtual Search find_in(const std::string& host_directory, std::string_view name) = 0;
    virtual bool executable(const std::string& host_path) = 0;
    virtual std::chrono::milliseconds deadline() const = 0;
};

// The built-in interpreter: "/C line" runs one host program with no host shell in between.
//
// The first word of the line is the program, the rest its arguments, split on runs of blanks
// and tabs; every other character (';', '|', '$(', backquotes, quotes) is plain argument
// text. The program is found as an alias first, then in DOS's current directory, then in each
// directory of the host PATH, matching file names without regard to case (the exact spelling
// first) and only executable regular files. A first word that is itself a DOS path (a drive
// and colon, or a backslash) is resolved as one. An argument that is a DOS path on a mapped
// drive is handed over as its host path. The child runs in the host directory of DOS's current
// directory, with default signal dispositions, no blocked signals and no inherited
// descriptors beyond 0, 1 and 2.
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
    struct Command {
        std::vector<std::string> argv;
        bool unreachable = false;  // DOS's current directory did not answer in time
    };
    Command command_for(std::string_view line);
    std::optional<std::string> find_program(std::string_view name, bool& unreachable);
    std::optional<std::string> find_on_path(std::string_view name);
    std::string host_argument(const std::string& word);
    void say(const std::string& line);
    void reap_abandoned();

    console::Console& console_;
    pc::TerminalHandover& terminal_;
    InterpreterHost& host_;
    Aliases aliases_;
    std::string host_path_env_;
    std::vector<pid_t> abandoned_;  // children whose directory did not answer
};

// The line after "/C" (case-insensitive) in a command tail, up to its carriage return, or
// nothing when the tail does not start with "/C".
std::optional<std::string_view> command_line_of(std::string_view command_tail);

}  // namespace voltab::doskernel
