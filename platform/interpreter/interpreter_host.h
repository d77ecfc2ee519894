#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/pc/pc.h"

namespace voltab::interpreter {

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
    // What tells a wait that the program is asked to end (a signal); nothing without a screen.
    virtual pc::Attention* attention() = 0;
};

}  // namespace voltab::interpreter
