// The built program's --help and --version: answered on standard output without a terminal
// and whatever the settings hold; every setting the program reads is listed.

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/texts.h"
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

enum class Answer { help, version, runs };

TEST(CommandLine, OnlyHelpAndVersionAreRead) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        Answer answer;
    };
    const Case cases[] = {
        {{"--help"}, {}, Answer::help},
        {{"--version"}, {}, Answer::version},
        {{"--version", "--help"}, {}, Answer::version},  // the first of the two decides
        {{"--help", "--version"}, {}, Answer::help},
        {{"C:", "--help"}, {}, Answer::help},  // any other argument is passed over
        {{"--help"}, {"VOLTAB_PACE=fast", "VOLTAB_DRIVES=1=/"}, Answer::help},  // bad settings
        {{"--version"}, {"VOLTAB_ADAPTER=vga"}, Answer::version},
        // Nothing else is an option: the program runs and, without a terminal, says so.
        {{"-h"}, {}, Answer::runs},
        {{"--help=yes"}, {}, Answer::runs},
        {{"-V"}, {}, Answer::runs},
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
                EXPECT_EQ(r.out.rfind("Usage: voltab [--help | --version]\n", 0), 0u) << r.out;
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
        }
    }
}

// Each VOLTAB_ variable the settings read is in --help, the manual page and the README.
TEST(CommandLine, EverySettingIsDocumented) {
    const std::string settings = source_file("platform/host/settings.cpp");
    std::set<std::string> names;
    static const std::regex read(R"re(env\("(VOLTAB_[A-Z_]+)"\))re");
    for (std::sregex_iterator it(settings.begin(), settings.end(), read), end; it != end; ++it) {
        names.insert((*it)[1]);
    }
    ASSERT_FALSE(names.empty()) << "no env(\"VOLTAB_...\") read found in settings.cpp";

    const std::string help = run_voltab({"--help"}).out;
    const std::string manual = source_file("doc/voltab.1");
    const std::string readme = source_file("README.md");
    for (const auto& name : names) {
        EXPECT_NE(help.find("  " + name + " "), std::string::npos) << name << " not in --help";
        EXPECT_NE(manual.find(".B " + name + "\n"), std::string::npos)
            << name << " not in doc/voltab.1";
        EXPECT_NE(readme.find("| `" + name + "` |"), std::string::npos)
            << name << " not in the README's settings";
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
