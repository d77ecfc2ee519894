#include "platform/host/settings.h"

#include <array>
#include <cstdlib>

#include "platform/host/commands_setting.h"
#include "platform/host/drive_setting.h"
#include "platform/host/setting_errors.h"

namespace voltab::host {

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

std::string invalid(std::string_view name, const std::string& value, std::string_view accepted) {
    return refusal(name, quoted(value) + " is not valid", "use " + std::string(accepted));
}

std::optional<Settings> read_all(const Environment& env, const std::string& host_cwd,
                                 std::string& error) {
    Settings s;
    if (auto v = env("VOLTAB_PACE")) {
        auto pacing = pc::parse_pacing(*v);
        if (!pacing) {
            error = invalid("VOLTAB_PACE", *v, "real or instant");
            return std::nullopt;
        }
        s.pacing = *pacing;
    }
    if (auto v = env("VOLTAB_ADAPTER")) {
        auto adapter = pc::parse_adapter(*v);
        if (!adapter) {
            error = invalid("VOLTAB_ADAPTER", *v, "color or mono");
            return std::nullopt;
        }
        s.adapter = *adapter;
    }
    if (auto v = env("VOLTAB_SOUND")) {
        auto sound = parse_sound_setting(*v);
        if (!sound) {
            error = invalid("VOLTAB_SOUND", *v, "auto, pcm, bell or off");
            return std::nullopt;
        }
        s.sound = *sound;
    }
    if (auto v = env("VOLTAB_PALETTE")) {
        auto palette = parse_palette_setting(*v);
        if (!palette) {
            error = invalid("VOLTAB_PALETTE", *v, "cga or terminal");
            return std::nullopt;
        }
        s.palette = *palette;
    }
    if (auto v = env("VOLTAB_DRIVES")) {
        auto drives = parse_drives_setting(*v, host_cwd, error);
        if (!drives) {
            return std::nullopt;
        }
        s.drives = std::move(*drives);
    }
    if (auto v = env("VOLTAB_DRIVE_TIMEOUT")) {
        auto timeout = parse_drive_timeout(*v, error);
        if (!timeout) {
            return std::nullopt;
        }
        s.drive_timeout = *timeout;
    }
    auto aliases = command_aliases(env("VOLTAB_COMMANDS"), env("VISUAL"), env("EDITOR"), error);
    if (!aliases) {
        return std::nullopt;
    }
    s.commands = std::move(*aliases);
    if (auto v = env("VOLTAB_CWD_FILE")) {
        if (v->empty()) {
            error = refusal("VOLTAB_CWD_FILE", "it is empty",
                            "use the path of a file to write, or leave it unset");
            return std::nullopt;
        }
        s.cwd_file = *v;
    }
    return s;
}

}  // namespace

std::optional<Settings> read_settings(const Environment& env, const std::string& host_cwd,
                                      std::string& error) {
    return read_all(env, host_cwd, error);
}

std::optional<terminal::SoundMode> parse_sound_setting(std::string_view text) {
    if (text.empty()) {
        return terminal::SoundMode::automatic;
    }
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
