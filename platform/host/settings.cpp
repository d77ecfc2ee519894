#include "platform/host/settings.h"

#include <cstdlib>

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

// The value as it can stand in a one-line message: control bytes shown as \xNN.
std::string printable(const std::string& value) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : value) {
        if (c < 32 || c == 127) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out.push_back(char(c));
        }
    }
    return out;
}

std::string invalid(std::string_view name, const std::string& value, std::string_view accepted) {
    return std::string(name) + "=" + value + " is not valid: use " + std::string(accepted);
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
        auto sound = terminal::parse_sound_setting(*v, error);
        if (!sound) {
            return std::nullopt;
        }
        s.sound = *sound;
    }
    if (auto v = env("VOLTAB_PALETTE")) {
        auto palette = terminal::parse_palette_setting(*v, error);
        if (!palette) {
            return std::nullopt;
        }
        s.palette = *palette;
    }
    if (auto v = env("VOLTAB_DRIVES")) {
        auto drives = doskernel::parse_drives_setting(*v, host_cwd, error);
        if (!drives) {
            return std::nullopt;
        }
        s.drives = std::move(*drives);
    }
    if (auto v = env("VOLTAB_DRIVE_TIMEOUT")) {
        auto timeout = doskernel::parse_drive_timeout(*v, error);
        if (!timeout) {
            return std::nullopt;
        }
        s.drive_timeout = *timeout;
    }
    auto aliases =
        doskernel::command_aliases(env("VOLTAB_COMMANDS"), env("VISUAL"), env("EDITOR"), error);
    if (!aliases) {
        return std::nullopt;
    }
    s.commands = std::move(*aliases);
    if (auto v = env("VOLTAB_CWD_FILE")) {
        if (v->empty()) {
            error = "VOLTAB_CWD_FILE is empty: use the path of a file to write, or leave it unset";
            return std::nullopt;
        }
        s.cwd_file = *v;
    }
    return s;
}

}  // namespace

std::optional<Settings> read_settings(const Environment& env, const std::string& host_cwd,
                                      std::string& error) {
    auto settings = read_all(env, host_cwd, error);
    if (!settings) {
        // Whatever a refused value holds, the message stays one line.
        error = printable(error);
    }
    return settings;
}

}  // namespace voltab::host
