#include "platform/host/setting_table.h"

#include <array>
#include <utility>

#include "platform/host/commands_setting.h"
#include "platform/host/drive_setting.h"
#include "platform/host/setting_errors.h"

namespace voltab::host {

namespace {

std::string invalid(std::string_view name, std::string_view value, std::string_view accepted) {
    return refusal(name, quoted(value) + " is not valid", "use " + std::string(accepted));
}

bool parse_pace(std::string_view text, const SettingContext&, Settings& out, std::string& error) {
    auto pacing = pc::parse_pacing(text);
    if (!pacing) {
        error = invalid("VOLTAB_PACE", text, "real or instant");
        return false;
    }
    out.pacing = *pacing;
    return true;
}

bool parse_adapter(std::string_view text, const SettingContext& context, Settings& out,
                   std::string& error) {
    auto adapter = pc::parse_adapter(text);
    if (!adapter) {
        error = invalid("VOLTAB_ADAPTER", text, "color or mono");
        return false;
    }
    // NO_COLOR asks for no colour where the user has not chosen an adapter.
    out.adapter = context.defaulted && no_color(context.env) ? pc::Adapter::mono : *adapter;
    return true;
}

bool parse_palette(std::string_view text, const SettingContext&, Settings& out,
                   std::string& error) {
    auto palette = parse_palette_setting(text);
    if (!palette) {
        error = invalid("VOLTAB_PALETTE", text, "cga or terminal");
        return false;
    }
    out.palette = *palette;
    return true;
}

bool parse_sound(std::string_view text, const SettingContext&, Settings& out, std::string& error) {
    auto sound = parse_sound_setting(text);
    if (!sound) {
        error = invalid("VOLTAB_SOUND", text, "auto, pcm, bell or off");
        return false;
    }
    out.sound = *sound;
    return true;
}

bool parse_drives(std::string_view text, const SettingContext& context, Settings& out,
                  std::string& error) {
    auto drives = parse_drives_setting(text, context.host_cwd, error);
    if (!drives) {
        return false;
    }
    out.drives = std::move(*drives);
    return true;
}

bool parse_timeout(std::string_view text, const SettingContext&, Settings& out,
                   std::string& error) {
    auto timeout = parse_drive_timeout(text, error);
    if (!timeout) {
        return false;
    }
    out.deadline = *timeout;
    return true;
}

// Unset, the value is empty: no aliases of its own, and ED still gets the editor.
bool parse_commands(std::string_view text, const SettingContext& context, Settings& out,
                    std::string& error) {
    std::optional<std::string_view> setting;
    if (!context.defaulted) {
        setting = text;
    }
    auto aliases = command_aliases(setting, context.env("VISUAL"), context.env("EDITOR"), error);
    if (!aliases) {
        return false;
    }
    out.commands = std::move(*aliases);
    return true;
}

bool parse_cwd_file(std::string_view text, const SettingContext&, Settings& out,
                    std::string& error) {
    if (text.empty()) {
        error = refusal("VOLTAB_CWD_FILE", "it is empty",
                        "use the path of a file to write, or leave it unset");
        return false;
    }
    out.cwd_file = std::string(text);
    return true;
}

constexpr std::array<SettingEntry, 8> entries = {{
    {drives_variable, "host directories of drive letters: C=/srv/c;N=/mnt/nas", nullptr,
     "C: the root filesystem, D: onward the other mounts, each keeping its letter in the "
     "drive letters file; U: your own VOLTAB directory, ${XDG_CONFIG_HOME:-$HOME/.config}/voltab",
     parse_drives},
    {"VOLTAB_PACE",
     "real (drawn at a CGA or MDA display's speed) or instant",
     "real",
     {},
     parse_pace},
    {"VOLTAB_ADAPTER", "color or mono", "color", "color, or mono where NO_COLOR is set",
     parse_adapter},
    {"VOLTAB_PALETTE",
     "cga (the CGA's own colours: exact where the terminal has direct colour, else the "
     "nearest of its 256) or terminal (the terminal's sixteen, in its theme)",
     "cga",
     {},
     parse_palette},
    {"VOLTAB_SOUND",
     "auto (PCM through ALSA on a local session, else the bell), pcm, bell or off",
     "auto",
     {},
     parse_sound},
    {timeout_variable,
     "seconds a drive may take before it counts as not ready",
     "2",
     {},
     parse_timeout},
    {commands_variable, "aliases of the menu's programs: ED=nano;NET=smbstatus", "",
     "ED is $VISUAL, else $EDITOR, else vi", parse_commands},
    {"VOLTAB_CWD_FILE",
     "a file that receives the host path of the current drive and directory at every ending",
     nullptr, "none", parse_cwd_file},
}};

}  // namespace

std::span<const SettingEntry> setting_table() {
    return entries;
}

}  // namespace voltab::host
