#include "app/external_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "tests/support/system_fixture.h"

namespace voltab::app {
namespace {

using test::SystemFixture;
using test::TempDir;

// A program that writes its arguments, one a line, to `out`.
std::string recorder(const TempDir& dir, const std::string& name, const std::string& out) {
    auto path =
        dir.write(name, "#!/bin/sh\nfor a; do printf '%s\\n' \"$a\"; done > '" + out + "'\n");
    chmod(path.c_str(), 0755);
    return path.string();
}

std::vector<std::string> lines_of(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
        out.push_back(line);
    }
    return out;
}

TEST(ExternalCommands, EachItemRunsItsCommandLineAndRedrawsTheMainScreen) {
    TempDir c, bin;
    c.write("UTIL/VOLTAB.DAT", test::notes_file());
    struct Case {
        char letter;
        const char* alias;
        std::vector<std::string> args;  // as the child received them
    };
    const std::string notes = (c.path() / "UTIL/VOLTAB.DAT").string();
    const Case cases[] = {
        {'Q', "QDNET", {}},
        {'e', "ED", {notes}},  // the DOS path reaches the editor as its host path
        {'N', "NET", {}},
        {'m', "NET_MGR", {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.alias);
        auto out = bin.path() / (std::string(k.alias) + ".out");
        SystemFixture f({{'C', c.path().string()}}, pc::Adapter::color, c.path().string());
        f.use_commands({{k.alias, {recorder(bin, std::string(k.alias) + ".sh", out.string())}}});
        f.h.key(uint8_t(k.letter));
        f.h.extended(80);  // after the command: the highlight moves from item 1
        auto r = f.run(f.start());
        EXPECT_FALSE(r.ended);
        EXPECT_EQ(r.last, Place::menu_reset);
        ASSERT_TRUE(std::filesystem::exists(out));
        EXPECT_EQ(lines_of(out), k.args);
        auto s = f.screen();
        EXPECT_EQ(s.text(1, 14, 25), " VOLTAB v3.0");
        EXPECT_EQ(s.attr(5, 6), 0x5E);  // item 2 highlighted: the redraw began at item 1
        EXPECT_EQ(f.sys.windows.window_depth, 2);
        EXPECT_EQ(f.sys.space_request, 0);
    }
}

TEST(ExternalCommands, AnUnknownProgramIsReportedAndTheMainScreenComesBack) {
    TempDir c;
    c.write("UTIL/VOLTAB.DAT", test::notes_file());
    SystemFixture f({{'C', c.path().string()}}, pc::Adapter::color, c.path().string());
    f.use_commands({});
    f.h.key('Q');
    auto r = f.run(f.start());
    EXPECT_EQ(r.last, Place::menu_reset);
    EXPECT_EQ(f.screen().text(1, 14, 25), " VOLTAB v3.0");
}

TEST(ExternalCommands, WithoutAnInterpreterTheUserIsToldAndTheScreenStaysUsable) {
    TempDir c;
    c.write("UTIL/VOLTAB.DAT", test::notes_file());
    SystemFixture f({{'C', c.path().string()}}, pc::Adapter::color, c.path().string());
    f.h.key('N');  // no interpreter is set: EXEC fails
    auto r = f.run(f.start());
    EXPECT_EQ(r.last, Place::external_command);
    auto s = f.screen();
    EXPECT_EQ(s.text(25, 1, 77),
              " The command interpreter could not be started.     Press any key to continue ");
    EXPECT_EQ(s.attr(25, 1), 0x4F);

    // A key there, and the main screen is back.
    SystemFixture g({{'C', c.path().string()}}, pc::Adapter::color, c.path().string());
    g.h.key('N');
    g.h.key_when_idle(' ');
    r = g.run(g.start());
    EXPECT_EQ(r.last, Place::menu_reset);
    EXPECT_EQ(g.screen().text(1, 14, 25), " VOLTAB v3.0");
    EXPECT_EQ(g.sys.windows.window_depth, 2);
}

}  // namespace
}  // namespace voltab::app
