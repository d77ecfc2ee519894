#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/doskernel/dos_kernel.h"
#include "platform/interpreter/command_aliases.h"
#include "platform/pc/video_adapter.h"
#include "platform/terminal/palette.h"
#include "platform/terminal/sound_output.h"

namespace voltab::host {

// Every VOLTAB_* setting, validated, with what else of the environment the program reads.
// The defaults are the setting table's (setting_table.h), parsed as the values are.
struct Settings {
    pc::Adapter adapter = pc::Adapter::color;
    pc::Pacing pacing = pc::Pacing::real;
    terminal::SoundMode sound = terminal::SoundMode::automatic;
    terminal::Palette palette = terminal::Palette::cga;
    std::optional<std::vector<doskernel::DriveMapping>> drives;  // unset: the host mount table
    std::chrono::milliseconds deadline{};
    interpreter::Aliases commands;
    std::string cwd_file;

    // The user's own VOLTAB directory, drive U: when the drives come from the mount table:
    // $XDG_CONFIG_HOME/voltab, else $HOME/.config/voltab; nothing without either.
    std::optional<std::string> user_directory;
    std::string term;       // $TERM, empty when unset
    std::string colorterm;  // $COLORTERM, empty when unset
};

// The letter of the user's own VOLTAB directory.
inline constexpr char user_drive_letter = 'U';

// Looks up a variable of the host environment; nothing when unset.
using Environment = std::function<std::optional<std::string>(std::string_view name)>;

Environment process_environment();

// The host's working directory; "/" when it cannot be had (removed, say).
std::string working_directory();

// $XDG_CONFIG_HOME/voltab, where that is an absolute path, else $HOME/.config/voltab.
std::optional<std::string> user_voltab_directory(const Environment& env);

// The line that refuses a run without a terminal type (TERM unset or empty); nothing where
// TERM names one, which the terminal then looks up.
std::optional<std::string> missing_terminal_type(const Environment& env);

// NO_COLOR set to anything but the empty text.
bool no_color(const Environment& env);

// "auto", "pcm", "bell" or "off"; nothing for anything else.
std::optional<terminal::SoundMode> parse_sound_setting(std::string_view text);
// "cga" or "terminal", exactly; nothing for anything else.
std::optional<terminal::Palette> parse_palette_setting(std::string_view text);

// Reads and checks all settings. On a fault: nothing, and `error` is the one line to print
// (naming the variable and the values it accepts).
std::optional<Settings> read_settings(const Environment& env, const std::string& host_cwd,
                                      std::string& error);

}  // namespace voltab::host
