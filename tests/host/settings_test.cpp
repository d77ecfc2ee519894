#include "platform/host/settings.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "platform/host/setting_table.h"

namespace voltab::host {
namespace {

Environment env_of(std::map<std::string, std::string> vars) {
    return [vars](std::string_view name) -> std::optional<std::string> {
        auto it = vars.find(std::string(name));
        if (it == vars.end()) {
            return std::nullopt;
        }
        return it->second;
    };
}

TEST(SoundSetting, AcceptsTheFourModesOnly) {
    struct Case {
        const char* text;
        std::optional<terminal::SoundMode> mode;
    };
    using terminal::SoundMode;
    const Case cases[] = {
        {"auto", SoundMode::automatic}, {"pcm", SoundMode::pcm}, {"bell", SoundMode::bell},
        {"off", SoundMode::off},        {"", std::nullopt},      {"OFF", std::nullopt},
        {"beep", std::nullopt},         {"off ", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_sound_setting(c.text), c.mode) << c.text;
        std::string error;
        auto s = read_settings(env_of({{"VOLTAB_SOUND", c.text}}), "/tmp", error);
        EXPECT_EQ(s.has_value(), c.mode.has_value()) << c.text;
        if (!c.mode) {
            EXPECT_NE(error.find("VOLTAB_SOUND"), std::string::npos) << error;
            EXPECT_NE(error.find("auto, pcm, bell or off"), std::string::npos) << error;
        }
    }
}

// An empty value is refused alike for every setting, naming it and what it takes: none takes
// the empty text for its default (a setting meant to be unset is unset).
TEST(Settings, AnEmptyValueIsRefusedForEverySetting) {
    for (const SettingEntry& entry : setting_table()) {
        SCOPED_TRACE(std::string(entry.name));
        std::string error;
        EXPECT_FALSE(read_settings(env_of({{std::string(entry.name), ""}}), "/tmp", error));
        EXPECT_EQ(error.rfind(std::string(entry.name) + ": ", 0), 0u) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST(Settings, DefaultsWhenNothingIsSet) {
    std::string error;
    auto s = read_settings(env_of({}), "/tmp", error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->pacing, pc::Pacing::real);
    EXPECT_EQ(s->adapter, pc::Adapter::color);
    EXPECT_EQ(s->sound, terminal::SoundMode::automatic);
    EXPECT_EQ(s->palette, terminal::Palette::cga);
    EXPECT_FALSE(s->drives.has_value());
    EXPECT_EQ(s->deadline, std::chrono::milliseconds(2000));
    EXPECT_TRUE(s->cwd_file.empty());
    EXPECT_TRUE(s->commands.contains("ED"));
}

TEST(Settings, ValidValuesAreTaken) {
    std::string error;
    auto s = read_settings(env_of({{"VOLTAB_PACE", "instant"},
                                   {"VOLTAB_ADAPTER", "mono"},
                                   {"VOLTAB_SOUND", "off"},
                                   {"VOLTAB_PALETTE", "terminal"},
                                   {"VOLTAB_DRIVES", "C=/srv/c;N=net"},
                                   {"VOLTAB_DRIVE_TIMEOUT", "0.5"},
                                   {"VOLTAB_COMMANDS", "ED=nano;NET=smbstatus -b"},
                                   {"VOLTAB_CWD_FILE", "/tmp/cwd"}}),
                           "/home/u", error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->pacing, pc::Pacing::instant);
    EXPECT_EQ(s->adapter, pc::Adapter::mono);
    EXPECT_EQ(s->sound, terminal::SoundMode::off);
    EXPECT_EQ(s->palette, terminal::Palette::terminal);
    ASSERT_TRUE(s->drives.has_value());
    ASSERT_EQ(s->drives->size(), 2u);
    EXPECT_EQ((*s->drives)[1].letter, 'N');
    EXPECT_EQ((*s->drives)[1].root.path(), "/home/u/net");
    EXPECT_EQ(s->deadline, std::chrono::milliseconds(500));
    EXPECT_EQ(s->commands.at("NET"), (std::vector<std::string>{"smbstatus", "-b"}));
    EXPECT_EQ(s->cwd_file, "/tmp/cwd");
}

TEST(Settings, PaletteTakesItsTwoNamesExactly) {
    struct Case {
        const char* value;
        std::optional<terminal::Palette> palette;
    };
    const Case cases[] = {
        {"cga", terminal::Palette::cga},
        {"terminal", terminal::Palette::terminal},
        {"", std::nullopt},
        {"CGA", std::nullopt},
        {"cga ", std::nullopt},
        {"ega", std::nullopt},
        {"term", std::nullopt},
        {"cga\x1b[31m", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("VOLTAB_PALETTE=") + c.value);
        std::string error;
        auto s = read_settings(env_of({{"VOLTAB_PALETTE", c.value}}), "/tmp", error);
        ASSERT_EQ(s.has_value(), c.palette.has_value()) << error;
        if (s) {
            EXPECT_EQ(s->palette, *c.palette);
            continue;
        }
        EXPECT_NE(error.find("VOLTAB_PALETTE"), std::string::npos) << error;
        EXPECT_NE(error.find("cga or terminal"), std::string::npos) << error;
        EXPECT_EQ(error.find('\x1b'), std::string::npos) << "shown as \\x1B: " << error;
    }
}

// NO_COLOR (any value but the empty one) chooses mono where VOLTAB_ADAPTER does not choose.
TEST(Settings, NoColorChoosesMonoUnlessTheAdapterIsSet) {
    struct Case {
        std::map<std::string, std::string> env;
        pc::Adapter adapter;
    };
    const Case cases[] = {
        {{}, pc::Adapter::color},
        {{{"NO_COLOR", "1"}}, pc::Adapter::mono},
        {{{"NO_COLOR", ""}}, pc::Adapter::color},
        {{{"NO_COLOR", "1"}, {"VOLTAB_ADAPTER", "color"}}, pc::Adapter::color},
        {{{"NO_COLOR", "1"}, {"VOLTAB_ADAPTER", "mono"}}, pc::Adapter::mono},
    };
    for (const Case& c : cases) {
        std::string error;
        auto s = read_settings(env_of(c.env), "/tmp", error);
        ASSERT_TRUE(s) << error;
        EXPECT_EQ(s->adapter, c.adapter) << (c.env.contains("NO_COLOR") ? "NO_COLOR set" : "");
    }
    std::string error;
    EXPECT_FALSE(read_settings(env_of({{"NO_COLOR", "1"}, {"VOLTAB_ADAPTER", "vga"}}), "/", error));
    EXPECT_NE(error.find("VOLTAB_ADAPTER"), std::string::npos) << error;
}

TEST(Settings, TheUsersOwnDirectoryAndTheTerminalComeFromTheEnvironmentGiven) {
    struct Case {
        std::map<std::string, std::string> env;
        std::optional<std::string> directory;
    };
    const Case cases[] = {
        {{{"HOME", "/home/u"}}, "/home/u/.config/voltab"},
        {{{"HOME", "/home/u/"}}, "/home/u/.config/voltab"},
        {{{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/cfg"}}, "/cfg/voltab"},
        // A relative XDG_CONFIG_HOME is ignored, as the XDG base directories say.
        {{{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "cfg"}}, "/home/u/.config/voltab"},
        {{{"XDG_CONFIG_HOME", "/cfg"}}, "/cfg/voltab"},
        {{}, std::nullopt},
        {{{"HOME", ""}}, std::nullopt},
    };
    for (const Case& c : cases) {
        std::string error;
        auto s = read_settings(env_of(c.env), "/tmp", error);
        ASSERT_TRUE(s) << error;
        EXPECT_EQ(s->user_directory, c.directory) << c.directory.value_or("none");
    }
    std::string error;
    auto s =
        read_settings(env_of({{"TERM", "xterm-direct"}, {"COLORTERM", "truecolor"}}), "/", error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->term, "xterm-direct");
    EXPECT_EQ(s->colorterm, "truecolor");
    s = read_settings(env_of({}), "/", error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->term, "");
    EXPECT_EQ(s->colorterm, "");
}

// A run without a terminal type is told so, not as a type named "".
TEST(Settings, AMissingTerminalTypeIsToldAsSuch) {
    EXPECT_EQ(missing_terminal_type(env_of({})), "needs a terminal type: TERM is not set");
    EXPECT_EQ(missing_terminal_type(env_of({{"TERM", ""}})),
              "needs a terminal type: TERM is empty");
    EXPECT_EQ(missing_terminal_type(env_of({{"TERM", "xterm"}})), std::nullopt);
}

}  // namespace
}  // namespace voltab::host
