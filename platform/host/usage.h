#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/host/command_line.h"

// The texts of --help and --version, and how an answer reaches the user.
namespace voltab::host {

std::string usage_line();
// The help, with `notes_lines` (notes_lines below) where the notes file is told.
std::string help_text(std::string_view notes_lines);
// "Notes file: DOS path", then `host_line` (where it is on the host and whether it exists),
// the path field and the template.
std::string notes_lines(const std::string& dos_path, std::string_view host_line);
// "Drive letters:" and where they come from: the drive letters file `letters_path` (nothing:
// none, without a home directory), or VOLTAB_DRIVES where `drives_set`.
std::string letters_lines(const std::optional<std::string>& letters_path, bool drives_set);
std::string version_text();
// Where the template of the notes file is: where it is installed, or the source tree's for
// the program run in the build tree it was built in.
std::string notes_template_path();

// The usage and what was wrong, on standard error; the exit status, 2.
int refuse_command_line(const CommandLine& line);
// All of `text` on standard output: 0, or 1 (and the user told why) when it cannot be written.
int write_answer(const std::string& text);
// One line on standard error, after the program's name.
void say(const std::string& line);

}  // namespace voltab::host
