#pragma once

#include <string>

// What the command line asks for. The program itself takes no argument; these are a Linux
// command's options around it.
namespace voltab::host {

enum class Request {
    run,      // no argument: the screen
    help,     // --help, -h
    version,  // --version, -V
    list,     // --list [--json]: the drives without the screen
    refused,  // anything else: the usage on standard error, status 2
};

struct CommandLine {
    Request request = Request::run;
    bool json = false;  // --list --json
    std::string error;  // for refused: what was wrong, one line
};

// --help and --version answer whatever else stands beside them (the first of the two
// decides), as long as every argument is one the program knows; --json only goes with
// --list.
CommandLine parse_command_line(int argc, const char* const* argv);

}  // namespace voltab::host
