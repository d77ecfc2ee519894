#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace voltab::doskernel {

// Command names the interpreter knows before any directory: the upper-case DOS name, then the
// host program with the arguments that come before the command line's own.
using Aliases = std::map<std::string, std::vector<std::string>>;

inline constexpr std::string_view commands_variable = "VOLTAB_COMMANDS";
inline constexpr std::string_view editor_alias = "ED";
inline constexpr std::string_view fallback_editor = "vi";

// Words separated by runs of blanks and tabs. No quoting: every other character is text.
std::vector<std::string> split_blanks(std::string_view text);

// "NAME=program args;NAME2=..." into aliases. Names are case-insensitive (stored upper-case)
// and may not repeat; a value is a program with optional arguments. Blank entries (a trailing
// ';') are skipped. On a fault: nothing, and `error` says what and what is accepted.
std::optional<Aliases> parse_commands_setting(std::string_view text, std::string& error);

// The editor behind ED: $VISUAL, else $EDITOR, else vi. Unset and blank count the same.
std::vector<std::string> default_editor(std::optional<std::string_view> visual,
                                        std::optional<std::string_view> editor);

// The full table: the setting (absent: no aliases of its own) plus ED when it names none.
std::optional<Aliases> command_aliases(std::optional<std::string_view> setting,
                                       std::optional<std::string_view> visual,
                                       std::optional<std::string_view> editor, std::string& error);

// command_aliases from the host environment (VOLTAB_COMMANDS, VISUAL, EDITOR).
std::optional<Aliases> aliases_from_environment(std::string& error);

}  // namespace voltab::doskernel
