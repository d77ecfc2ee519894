#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/host/settings.h"

// Every VOLTAB_* setting once: its name, its default, its parser and its help text. The
// parsing, --help and the manual page's check all read this table.
namespace voltab::host {

// What a parser may look at besides the value.
struct SettingContext {
    const Environment& env;
    const std::string& host_cwd;
    bool defaulted;  // the variable is unset: the value is the table's default
};

// Takes `text` into `out`; false with `error` the refusal's one line.
using SettingParser = bool (*)(std::string_view text, const SettingContext& context, Settings& out,
                               std::string& error);

struct SettingEntry {
    std::string_view name;
    std::string_view values;  // --help: what it takes
    // The text parsed when the variable is unset; nullptr: nothing is parsed then.
    const char* default_value;
    // --help's words for the default where the default text alone does not say it.
    std::string_view default_help;
    SettingParser parse;

    std::string_view shown_default() const {
        return default_help.empty() ? std::string_view(default_value) : default_help;
    }
};

// In the order --help lists them.
std::span<const SettingEntry> setting_table();

}  // namespace voltab::host
