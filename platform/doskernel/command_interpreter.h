#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console.h"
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

// Exit codes of children that did not end with one of their own.
inline constexpr int exit_not_found = 1;         // no program answers to the name
inline constexpr int exit_not_executable = 127;  // found, but the host could not start it
inline constexpr int exit_signal_base = 128;     // killed by signal n: 128 + n
inline constexpr int exit_lost = 255;            // the wait for the child failed

// The built-in interpreter: "/C line" runs one host program with no host shell in between.
//
// The first word of the line is the program, the rest its arguments, split on runs of blanks
// and tabs; every other character (';', '|', '$(', backquotes, quotes) is plain argument
// text. The program is found as an alias first, then in the host directory of the DOS
// current directory, then in each directory of the host PATH, matching file names without
// regard to case (the exact spelling first) and only executable regular files. A first word
// that is itself a DOS path (a drive and colon, or a backslash) is resolved as one. An
// argument that is a DOS path which the kernel maps is handed over as its host path. The child
// runs in the host directory of the DOS current directory, with default signal dispositions,
// no blocked signals and no inherited descriptors beyond 0, 1 and 2.
//
// A tail without "/C" would start an interactive shell: this interpreter offers none and
// returns 0 at once, as it does for "/C" with an empty line. A program not found prints "Bad
// command or file name" through the console and returns exit_not_found at once, without
// touching the terminal.
// A program that is found but cannot be started prints nothing (the screen belongs to the
// child at that point) and returns exit_not_executable; the caller decides whether to say so.
class HostCommandInterpreter final : public CommandInterpreter {
  public:
    // A DOS path (C:\UTIL\VOLTAB.DAT, \VOLTAB.DAT, NOTES.TXT) to its host path, or nothing.
    using Resolver = std::function<std::optional<std::string>(std::string_view dos_path)>;
    // The host directory of DOS's current drive and directory, or nothing.
    using CurrentDirectory = std::function<std::optional<std::string>()>;

    HostCommandInterpreter(console::Console& console, pc::TerminalHandover& terminal,
                           Resolver resolver, CurrentDirectory current_directory, Aliases aliases,
                           std::string host_path_env);

    int run(std::string_view command_tail) override;

    // The host argv that `run` would start for `line` (the text after "/C"), or nothing when
    // no program answers to its first word.
    std::optional<std::vector<std::string>> command_for(std::string_view line) const;

  private:
    std::optional<std::string> find_program(std::string_view name) const;
    std::optional<std::string> find_on_path(std::string_view name) const;
    std::string host_argument(const std::string& word) const;

    console::Console& console_;
    pc::TerminalHandover& terminal_;
    Resolver resolver_;
    CurrentDirectory current_directory_;
    Aliases aliases_;
    std::string host_path_env_;
};

// The line after "/C" (case-insensitive) in a command tail, up to its carriage return, or
// nothing when the tail does not start with "/C".
std::optional<std::string_view> command_line_of(std::string_view command_tail);

}  // namespace voltab::doskernel
