#include "platform/host/settings.h"

#include <array>
#include <cstdlib>
#include <filesystem>

#include "platform/host/setting_errors.h"
#include "platform/host/setting_table.h"

namespace voltab::host {

std::string working_directory() {
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    return ec ? std::string("/") : cwd.string();
}

Environment process_environment() {
    return [](std::string_view name) -> std::optional<std::string> {
        const char* value = std::getenv(std::string(name).c_str());
        if (!value) {
            return std::nullopt;
        }
        return std::string(value);
    };
}

namespace {

struct SoundName {
    std::string_view name;
    terminal::SoundMode mode;
};

constexpr std::array<SoundName, 4> sound_names = {{
    {"auto", terminal::SoundMode::automatic},
    {"pcm", terminal::SoundMode::pcm},
    {"bell", terminal::SoundMode::bell},
    {"off", terminal::SoundMode::off},
}};

constexpr std::array<std::pair<std::string_view, terminal::Palette>, 2> palette_names = {{
    {"cga", terminal::Palette::cga},
    {"terminal", terminal::Palette::terminal},
}};

}  // namespace

std::optional<Settings> read_settings(const Environment& env, const std::string& host_cwd,
                                      std::string& error) {
    Settings s;
    for (const SettingEntry& entry : setting_table()) {
        std::optional<std::string> value = env(entry.name);
        if (!value && entry.default_value == nullptr) {
            continue;
        }
        const SettingContext context{env, host_cwd, !value};
        if (value && value->empty()) {
            // Refused alike for every setting: one whose parser would take the empty text
            // (as its default, say) is refused in the same form as the others.
            Settings ignored;
            if (entry.parse(*value, context, ignored, error)) {
                error = refusal(entry.name, "it is empty",
                                "set it to " + std::string(entry.values) + ", or leave it unset");
            }
            return std::nullopt;
        }
        if (!entry.parse(value ? *value : entry.default_value, context, s, error)) {
            return std::nullopt;
        }
    }
    s.user_directory = user_voltab_directory(env);
    s.term = env("TERM").value_or("");
    s.colorterm = env("COLORTERM").value_or("");
    return s;
}

std::optional<std::string> user_voltab_directory(const Environment& env) {
    // A relative XDG_CONFIG_HOME is to be ignored, as the XDG base directories say.
    if (std::optional<std::string> config = env("XDG_CONFIG_HOME");
        config && config->starts_with('/')) {
        return *config + "/voltab";
    }
    if (std::optional<std::string> home = env("HOME"); home && home->starts_with('/')) {
        return (home->ends_with('/') ? *home : *home + "/") + ".config/voltab";
    }
    return std::nullopt;
}

std::optional<std::string> missing_terminal_type(const Environment& env) {
    const std::optional<std::string> term = env("TERM");
    if (!term) {
        return "needs a terminal type: TERM is not set";
    }
    if (term->empty()) {
        return "needs a terminal type: TERM is empty";
    }
    return std::nullopt;
}

bool no_color(const Environment& env) {
    std::optional<std::string> value = env("NO_COLOR");
    return value && !value->empty();
}

std::optional<terminal::SoundMode> parse_sound_setting(std::string_view text) {
    for (const SoundName& m : sound_names) {
        if (text == m.name) {
            return m.mode;
        }
    }
    return std::nullopt;
}

std::optional<terminal::Palette> parse_palette_setting(std::string_view text) {
    for (const auto& [name, palette] : palette_names) {
        if (text == name) {
            return palette;
        }
    }
    return std::nullopt;
}

}  // namespace voltab::host
