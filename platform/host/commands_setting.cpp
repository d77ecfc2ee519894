#include "platform/host/commands_setting.h"

#include "platform/dosbase/dos_path.h"
#include "platform/host/setting_errors.h"

namespace voltab::host {

namespace {

constexpr std::string_view accepted =
    "expected NAME=program [arguments] entries separated by ';', e.g. ED=nano;NET=smbstatus -b";

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// A name the interpreter can meet as the first word of a command line: no blanks, no path
// separators, no control characters.
bool is_command_name(std::string_view name) {
    for (char c : name) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || is_blank(c) || c == '\\' || c == '/' || c == ':') {
            return false;
        }
    }
    return !name.empty();
}

std::string fault(size_t entry, std::string_view what) {
    return refusal(commands_variable, "entry " + std::to_string(entry) + " " + std::string(what),
                   accepted);
}

}  // namespace

std::optional<interpreter::Aliases> parse_commands_setting(std::string_view text,
                                                           std::string& error) {
    interpreter::Aliases aliases;
    size_t entry_number = 0;
    while (true) {
        size_t end = text.find(';');
        std::string_view entry = trim(text.substr(0, end));
        ++entry_number;
        if (!entry.empty()) {
            size_t eq = entry.find('=');
            if (eq == std::string_view::npos) {
                error = fault(entry_number, quoted(entry) + " has no '='");
                return std::nullopt;
            }
            std::string_view name = trim(entry.substr(0, eq));
            if (name.empty()) {
                error = fault(entry_number, quoted(entry) + " has an empty name");
                return std::nullopt;
            }
            if (!is_command_name(name)) {
                error = fault(entry_number, "name " + quoted(name) +
                                                " is not a command name (no blanks, '\\', "
                                                "'/', ':' or control characters)");
                return std::nullopt;
            }
            std::vector<std::string> value = interpreter::split_blanks(entry.substr(eq + 1));
            if (value.empty()) {
                error = fault(entry_number, quoted(entry) + " has an empty program");
                return std::nullopt;
            }
            auto [where, inserted] = aliases.emplace(dosbase::ascii_upper(name), std::move(value));
            if (!inserted) {
                error = fault(entry_number, "names " + quoted(where->first) + " a second time");
                return std::nullopt;
            }
        }
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return aliases;
}

std::vector<std::string> default_editor(std::optional<std::string_view> visual,
                                        std::optional<std::string_view> editor) {
    for (const auto& candidate : {visual, editor}) {
        if (candidate) {
            std::vector<std::string> words = interpreter::split_blanks(*candidate);
            if (!words.empty()) {
                return words;
            }
        }
    }
    return {std::string(fallback_editor)};
}

std::optional<interpreter::Aliases> command_aliases(std::optional<std::string_view> setting,
                                                    std::optional<std::string_view> visual,
                                                    std::optional<std::string_view> editor,
                                                    std::string& error) {
    interpreter::Aliases aliases;
    if (setting) {
        auto parsed = parse_commands_setting(*setting, error);
        if (!parsed) {
            return std::nullopt;
        }
        aliases = std::move(*parsed);
    }
    aliases.try_emplace(std::string(editor_alias), default_editor(visual, editor));
    return aliases;
}

}  // namespace voltab::host
