// The VOLTAB_COMMANDS setting and the editor behind ED.
#include "platform/host/commands_setting.h"

#include <gtest/gtest.h>

namespace voltab::host {
namespace {

using Words = std::vector<std::string>;

struct GoodSetting {
    std::string text;
    interpreter::Aliases expected;
};

TEST(CommandsSetting, AcceptsEntries) {
    const GoodSetting cases[] = {
        {"", {}},
        {"ED=nano;NET=smbstatus", {{"ED", {"nano"}}, {"NET", {"smbstatus"}}}},
        {"net=smbstatus -b", {{"NET", {"smbstatus", "-b"}}}},
        {" Ed = nano \t -w ; ", {{"ED", {"nano", "-w"}}}},
        {"ED=nano;;NET_MGR=/opt/lan/mgr", {{"ED", {"nano"}}, {"NET_MGR", {"/opt/lan/mgr"}}}},
        {"X=env A=1 prog", {{"X", {"env", "A=1", "prog"}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        auto aliases = parse_commands_setting(c.text, error);
        ASSERT_TRUE(aliases) << error;
        EXPECT_EQ(*aliases, c.expected);
    }
}

struct BadSetting {
    std::string text;
    std::string fault;
};

TEST(CommandsSetting, RefusesFaultsNamingTheVariableAndTheForm) {
    const BadSetting cases[] = {
        {"ED", "has no '='"},
        {"ED=nano;NET", "entry 2 \"NET\" has no '='"},
        {"=nano", "empty name"},
        {"  =nano", "empty name"},
        {"ED=", "empty program"},
        {"ED=  \t", "empty program"},
        {"ED=vi;ed=nano", "\"ED\" a second time"},
        {"MY ED=nano", "not a command name"},
        {"C:\\BIN\\ED=nano", "not a command name"},
        {"ED\x01=nano", "not a command name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(parse_commands_setting(c.text, error));
        EXPECT_NE(error.find("VOLTAB_COMMANDS"), std::string::npos) << error;
        EXPECT_NE(error.find(c.fault), std::string::npos) << error;
        EXPECT_NE(error.find("NAME=program [arguments]"), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

struct EditorCase {
    std::optional<std::string_view> visual;
    std::optional<std::string_view> editor;
    Words expected;
};

TEST(CommandsSetting, EditorFromVisualThenEditorThenVi) {
    const EditorCase cases[] = {
        {"code --wait", "nano", {"code", "--wait"}},
        {std::nullopt, "nano -w", {"nano", "-w"}},
        {"", "nano", {"nano"}},
        {" \t", std::nullopt, {"vi"}},
        {std::nullopt, std::nullopt, {"vi"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(default_editor(c.visual, c.editor), c.expected);
    }
}

TEST(CommandsSetting, EditorAliasAddedUnlessTheSettingNamesOne) {
    std::string error;
    auto added = command_aliases("NET=smbstatus", "emacs -nw", std::nullopt, error);
    ASSERT_TRUE(added) << error;
    EXPECT_EQ(*added, (interpreter::Aliases{{"ED", {"emacs", "-nw"}}, {"NET", {"smbstatus"}}}));

    auto kept = command_aliases("ed=joe", "emacs", "nano", error);
    ASSERT_TRUE(kept) << error;
    EXPECT_EQ(*kept, (interpreter::Aliases{{"ED", {"joe"}}}));

    auto unset = command_aliases(std::nullopt, std::nullopt, std::nullopt, error);
    ASSERT_TRUE(unset) << error;
    EXPECT_EQ(*unset, (interpreter::Aliases{{"ED", {"vi"}}}));

    EXPECT_FALSE(command_aliases("ED", "emacs", std::nullopt, error));
    EXPECT_NE(error.find("VOLTAB_COMMANDS"), std::string::npos);
}

}  // namespace
}  // namespace voltab::host
