// The built program's --help and --version: answered on standard output without a terminal
// and whatever the settings hold; every setting the program reads is listed.

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/texts.h"
#include "platform/host/setting_table.h"
#include "tests/e2e/host_process.h"

namespace voltab::host {
namespace {

using e2e::ProcessResult;

const std::string program = VOLTAB_BINARY_DIR "/voltab";

ProcessResult run_voltab(const std::vector<std::string>& args,
                         const std::vector<std::string>& extra_env = {}) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    auto env = e2e::inherited_environment({"VOLTAB_PACE", "VOLTAB_DRIVES", "VOLTAB_SOUND"});
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    return e2e::run_process(argv, env);
}

std::string source_file(const std::string& relative) {
    auto text = e2e::read_text_file(std::string(VOLTAB_SOURCE_DIR) + "/" + relative);
    return text.value_or("");
}

enum class Answer { help, version, runs, refused };

TEST(CommandLine, HelpVersionAndNothingElseUnknown) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        Answer answer;
    };
    const Case cases[] = {
        {{"--help"}, {}, Answer::help},
        {{"--version"}, {}, Answer::version},
        {{"-h"}, {}, Answer::help},
        {{"-V"}, {}, Answer::version},
        {{"--version", "--help"}, {}, Answer::version},  // the first of the two decides
        {{"--help", "--version"}, {}, Answer::help},
        {{"--list", "-h"}, {}, Answer::help},
        {{"--help"}, {"VOLTAB_PACE=fast", "VOLTAB_DRIVES=1=/"}, Answer::help},  // bad settings
        {{"--version"}, {"VOLTAB_ADAPTER=vga"}, Answer::version},
        // Anything else is refused with the usage, before any setting is read.
        {{"C:", "--help"}, {}, Answer::refused},
        {{"--help=yes"}, {}, Answer::refused},
        {{"-v"}, {}, Answer::refused},
        {{"--json"}, {}, Answer::refused},  // only with --list, --check or --watch
        {{"--check", "NN"}, {}, Answer::refused},
        {{"--watch", "--interval", "0"}, {}, Answer::refused},
        {{"--list", "--watch"}, {}, Answer::refused},
        {{""}, {}, Answer::refused},
        {{"--bogus"}, {"VOLTAB_PACE=fast"}, Answer::refused},
        // No argument: the program runs and, without a terminal, says so.
        {{}, {}, Answer::runs},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const auto& a : c.args) {
            line += " " + a;
        }
        SCOPED_TRACE("voltab" + line);
        ProcessResult r = run_voltab(c.args, c.env);
        switch (c.answer) {
            case Answer::help:
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(r.err, "");
                EXPECT_EQ(r.out.rfind("Usage: voltab [-h | --help | -V | --version | --list", 0),
                          0u)
                    << r.out;
                break;
            case Answer::version:
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(r.err, "");
                EXPECT_TRUE(
                    std::regex_match(r.out, std::regex("voltab [0-9]+\\.[0-9]+\\.[0-9]+\n")))
                    << r.out;
                break;
            case Answer::runs:
                EXPECT_EQ(r.status, 1);
                EXPECT_EQ(r.out, "");
                EXPECT_NE(r.err.find("needs a terminal"), std::string::npos) << r.err;
                break;
            case Answer::refused:
                EXPECT_EQ(r.status, 2);
                EXPECT_EQ(r.out, "");
                EXPECT_EQ(r.err.rfind("voltab: ", 0), 0u) << r.err;
                EXPECT_NE(r.err.find("\nUsage: voltab ["), std::string::npos) << r.err;
                break;
        }
    }
}

// Each VOLTAB_ variable of the setting table is in --help with its default, in the manual
// page with its default, and in the README.
TEST(CommandLine, EverySettingIsDocumented) {
    const std::string help = run_voltab({"--help"}).out;
    const std::string manual = source_file("doc/voltab.1");
    const std::string readme = source_file("README.md");
    ASSERT_FALSE(setting_table().empty());
    for (const SettingEntry& s : setting_table()) {
        const std::string name(s.name);
        const size_t in_help = help.find("  " + name + " ");
        ASSERT_NE(in_help, std::string::npos) << name << " not in --help";
        const std::string help_entry =
            help.substr(in_help, help.find("\n  V", in_help + 1) - in_help);
        std::string flat_help;  // its wrapped lines as one
        for (char c : help_entry) {
            if (c == '\n') {
                continue;
            }
            if (c != ' ' || flat_help.empty() || flat_help.back() != ' ') {
                flat_help += c;
            }
        }
        std::string shown_default;
        for (char c : std::string(s.shown_default())) {
            if (c != ' ' || shown_default.empty() || shown_default.back() != ' ') {
                shown_default += c;
            }
        }
        EXPECT_NE(flat_help.find("default: " + shown_default), std::string::npos)
            << name << ": --help does not give its default " << shown_default << ": " << flat_help;

        // Its entry: from its tag to the next one, its last line ended.
        const size_t in_manual = manual.find(".TP\n.B " + name + "\n");
        ASSERT_NE(in_manual, std::string::npos) << name << " not in doc/voltab.1";
        const std::string manual_entry =
            manual.substr(in_manual, manual.find("\n.TP\n", in_manual + 1) - in_manual) + "\n";
        if (s.default_value != nullptr && *s.default_value != '\0') {
            static const std::regex default_value(R"(Default:[ \n](?:\.BR? )?([^ \n.]+) ?\.?\n)");
            std::smatch m;
            ASSERT_TRUE(std::regex_search(manual_entry, m, default_value))
                << name << ": no \"Default:\" in its manual entry";
            EXPECT_EQ(m[1].str(), s.default_value) << name << ": the manual page's default";
        }
        EXPECT_NE(readme.find("| `" + name + "` |"), std::string::npos)
            << name << " not in the README's settings";
    }
}

// Each option the command line takes is in --help, in the manual page and in the completion
// of each shell.
TEST(CommandLine, EveryOptionIsDocumentedAndCompleted) {
    const std::string help = run_voltab({"--help"}).out;
    const std::string manual = source_file("doc/voltab.1");
    const std::vector<std::string> completions = {source_file("shell/completions/voltab.bash"),
                                                  source_file("shell/completions/_voltab"),
                                                  source_file("shell/completions/voltab.fish")};
    for (const std::string option : {"--help", "-h", "--version", "-V", "--list", "--json",
                                     "--check", "--watch", "--interval"}) {
        SCOPED_TRACE(option);
        EXPECT_NE(help.find(option), std::string::npos) << "not in --help";
        std::string in_roff;
        for (char c : option) {
            in_roff += c == '-' ? std::string("\\-") : std::string(1, c);
        }
        EXPECT_NE(manual.find(in_roff), std::string::npos) << "not in doc/voltab.1";
        for (const std::string& completion : completions) {
            EXPECT_TRUE(completion.find("'" + option + " ") != std::string::npos ||
                        completion.find(" " + option + " ") != std::string::npos)
                << "not among a completion's options";
        }
    }
}

TEST(CommandLine, HelpFitsAnEightyColumnTerminalAndNamesTheNotesFile) {
    ProcessResult r = run_voltab({"--help"});
    std::istringstream lines(r.out);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        EXPECT_LE(line.size(), 79u) << "line " << number << ": " << line;
    }
    // As delivered the path field is "PATH C:\UTIL".
    EXPECT_NE(r.out.find("Notes file: C:\\UTIL\\VOLTAB.DAT\n"), std::string::npos) << r.out;
}

// Where the drive letters are kept: the file in the user's own directory, or VOLTAB_DRIVES.
TEST(CommandLine, HelpNamesTheDriveLettersFile) {
    ProcessResult r = run_voltab({"--help"}, {"XDG_CONFIG_HOME=/nowhere/config"});
    EXPECT_NE(r.out.find("Drive letters: /nowhere/config/voltab/drive-letters\n"),
              std::string::npos)
        << r.out;
    r = run_voltab({"--help"}, {"VOLTAB_DRIVES=C=/"});
    EXPECT_NE(r.out.find("Drive letters: VOLTAB_DRIVES's\n"), std::string::npos) << r.out;
}

// The version of --version, of the manual page and of the banner on the screen agree.
TEST(CommandLine, TheVersionIsTheSameEverywhere) {
    ProcessResult r = run_voltab({"--version"});
    std::smatch m;
    ASSERT_TRUE(std::regex_match(r.out, m, std::regex("voltab ([0-9.]+)\n"))) << r.out;
    const std::string version = m[1];

    const std::string manual = source_file("doc/voltab.1");
    const std::string title = manual.substr(0, manual.find('\n'));
    EXPECT_EQ(title.rfind(".TH VOLTAB 1 ", 0), 0u) << title;
    EXPECT_NE(title.find("\"voltab " + version + "\""), std::string::npos)
        << "the manual page's title names another version than " << version << ": " << title;

    const std::string banner(app::text::banner);
    ASSERT_TRUE(std::regex_search(banner, m, std::regex("VOLTAB v([0-9.]+)"))) << banner;
    EXPECT_EQ(version.rfind(std::string(m[1]) + ".", 0), 0u)
        << "--version " << version << ", the screen v" << m[1];
}

TEST(CommandLine, AnAnswerThatCannotBeWrittenIsAnError) {
    ProcessResult r = e2e::run_process({"/bin/sh", "-c", "exec \"$0\" --help >/dev/full", program},
                                       e2e::inherited_environment({}));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("voltab: cannot write to standard output"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace voltab::host
