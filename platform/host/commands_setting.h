#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/interpreter/command_aliases.h"

// The setting of the programs the menu runs, and the editor behind ED.
namespace voltab::host {

inline constexpr std::string_view commands_variable = "VOLTAB_COMMANDS";
inline constexpr std::string_view editor_alias = "ED";
inline constexpr std::string_view fallback_editor = "vi";

// "NAME=program args;NAME2=..." into aliases. Names are case-insensitive (stored upper-case)
// and may not repeat; a value is a program with optional arguments. Blank entries (a trailing
// ';') are skipped. On a fault: nothing, and `error` is the refusal's one line.
std::optional<interpreter::Aliases> parse_commands_setting(std::string_view text,
                                                           std::string& error);

// The editor behind ED: $VISUAL, else $EDITOR, else vi. Unset and blank count the same.
std::vector<std::string> default_editor(std::optional<std::string_view> visual,
                                        std::optional<std::string_view> editor);

// The full table: the setting (absent: no aliases of its own) plus ED when it names none.
std::optional<interpreter::Aliases> command_aliases(std::optional<std::string_view> setting,
                                                    std::optional<std::string_view> visual,
                                                    std::optional<std::string_view> editor,
                                                    std::string& error);

}  // namespace voltab::host
