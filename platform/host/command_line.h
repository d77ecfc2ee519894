#pragma once

#include <chrono>
#include <string>
#include <vector>

// What the command line asks for. The program itself takes no argument; these are a Linux
// command's options around it.
namespace voltab::host {

enum class Request {
    run,      // no argument: the screen
    help,     // --help, -h
    version,  // --version, -V
    list,     // --list [--json]: the drives without the screen
    check,    // --check [--json] [LETTER ...]: whether the drives are ready, as a status
    watch,    // --watch [--json] [--interval SECONDS]: a line at each change of the drives
    refused,  // anything else: the usage on standard error, status 2
};

// The rounds of --watch, unless --interval says otherwise, and the bounds of what it takes.
inline constexpr std::chrono::milliseconds default_watch_interval{10000};
inline constexpr std::chrono::milliseconds shortest_watch_interval{100};
inline constexpr double longest_watch_interval_seconds = 86400;

struct CommandLine {
    Request request = Request::run;
    bool json = false;          // --list, --check or --watch with --json
    std::vector<char> letters;  // --check's drive letters ('A'..'Z', each once, as given)
    std::chrono::milliseconds interval = default_watch_interval;  // --watch's
    std::string error;  // for refused: what was wrong, one line
};

// A drive letter as a command line gives it: "N", "n", "N:" or "n:"; '\0' for anything else.
char drive_letter_argument(std::string_view arg);

// --help and --version answer whatever else stands beside them (the first of the two
// decides), as long as every argument is one the program knows; --list, --check and --watch
// go one at a time, --json with one of them, --interval SECONDS (or --interval=SECONDS) with
// --watch, and drive letters with --check.
CommandLine parse_command_line(int argc, const char* const* argv);

}  // namespace voltab::host
