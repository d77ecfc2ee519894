#include "app/external_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "tests/support/fault_fs.h"
#include "tests/support/system_fixture.h"

namespace voltab::app {
namespace {

using core::Place;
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

// The interpreter a test gave the kernel, with the screen as each command ended.
class WatchedInterpreter final : public interpreter::CommandInterpreter {
  public:
    WatchedInterpreter(interpreter::CommandInterpreter& inner, const pc::Pc& pc)
        : inner_(inner), pc_(pc) {}
    int run(std::string_view command_tail) override {
        int code = inner_.run(command_tail);
        codes.push_back(code);
        screens.push_back(test::ScreenDump::of(pc_));
        return code;
    }
    std::vector<int> codes;
    std::vector<test::ScreenDump> screens;

  private:
    interpreter::CommandInterpreter& inner_;
    const pc::Pc& pc_;
};

TEST(ExternalCommands, AnUnknownProgramIsReportedAndTheMainScreenComesBack) {
    TempDir c;
    c.write("UTIL/VOLTAB.DAT", test::notes_file());
    SystemFixture f({{'C', c.path().string()}}, pc::Adapter::color, c.path().string());
    f.use_commands({});
    WatchedInterpreter watched(*f.interpreter, f.h.pc);
    f.kernel.set_interpreter(&watched);
    f.h.key('Q');
    auto r = f.run(f.start());
    EXPECT_EQ(r.last, Place::menu_reset);
    ASSERT_EQ(watched.codes, (std::vector<int>{interpreter::exit_not_found}));
    // At the cursor, below the highlighted item 3, in bright white on black.
    const std::string said = "Bad command or file name";
    const test::ScreenDump& during = watched.screens.front();
    EXPECT_EQ(during.text(7, 1, int(said.size())), said);
    EXPECT_EQ(during.attr(7, 1), 0x0F);
    EXPECT_EQ(during.text(1, 14, 25), " VOLTAB v3.0") << "over the main screen";
    // The main screen drawn afresh over it.
    auto s = f.screen();
    EXPECT_EQ(s.text(1, 14, 25), " VOLTAB v3.0");
    EXPECT_NE(s.text(7, 1, int(said.size())), said);
}

// The editor's argument is the host path the DOS path names, where its directory is not there
// yet too: saving creates the file where the report will look for it, never one named by the
// DOS text in some other directory.
TEST(ExternalCommands, TheEditorGetsAHostPathWhereTheDirectoryIsMissing) {
    TempDir c, bin;
    auto out = bin.path() / "ed.out";
    SystemFixture f({{'C', c.path().string()}}, pc::Adapter::color, c.path().string());
    f.use_commands({{"ED", {recorder(bin, "ed.sh", out.string())}}});
    f.h.key('E');
    f.run(f.start());
    EXPECT_EQ(lines_of(out), std::vector<std::string>{(c.path() / "UTIL/VOLTAB.DAT").string()});
}

// A program that is found but cannot run where DOS stands (the directory went away): the
// user is told in a line, and the main screen comes back.
TEST(ExternalCommands, AProgramThatCannotEnterTheCurrentDirectoryIsReported) {
    TempDir c, bin;
    c.write("UTIL/VOLTAB.DAT", test::notes_file());
    auto work = c.make_dir("WORK");
    auto out = bin.path() / "net.out";
    SystemFixture f({{'C', c.path().string()}}, pc::Adapter::color, work.string());
    f.use_commands({{"NET", {recorder(bin, "net.sh", out.string())}}});
    WatchedInterpreter watched(*f.interpreter, f.h.pc);
    f.kernel.set_interpreter(&watched);
    ASSERT_EQ(f.kernel.current_directory(f.kernel.current_drive()), "WORK");  // DOS starts there
    std::filesystem::remove(work);
    f.h.key('N');
    auto r = f.run(f.start());
    EXPECT_EQ(r.last, Place::menu_reset);
    ASSERT_EQ(watched.codes, (std::vector<int>{interpreter::exit_not_executable}));
    EXPECT_FALSE(std::filesystem::exists(out)) << "the program never ran";
    // Below the highlighted item 5.
    const std::string said = "Cannot enter C:\\WORK: No such file or directory";
    EXPECT_EQ(watched.screens.front().text(9, 1, int(said.size())), said);
    EXPECT_EQ(f.screen().text(1, 14, 25), " VOLTAB v3.0");
}

// DOS's current drive on a share that hangs: no program is looked for or started there, and
// the user is told the drive is not ready, as a directory that cannot be entered is told.
TEST(ExternalCommands, ACurrentDriveThatHangsIsToldNotReady) {
    TempDir c, bin;
    c.write("UTIL/VOLTAB.DAT", test::notes_file());
    auto work = c.make_dir("WORK");
    auto out = bin.path() / "net.out";
    auto faults = std::make_shared<test::FaultFs>();
    SystemFixture f({{'C', c.path().string()}}, pc::Adapter::color, work.string(), faults);
    f.use_commands({{"NET", {recorder(bin, "net.sh", out.string())}}});
    WatchedInterpreter watched(*f.interpreter, f.h.pc);
    f.kernel.set_interpreter(&watched);
    ASSERT_EQ(f.kernel.current_directory(f.kernel.current_drive()), "WORK");
    faults->block(test::Call::lstat, work.string());  // the lookup of WORK hangs
    f.h.key('N');
    auto r = f.run(f.start());
    faults->release();
    EXPECT_EQ(r.last, Place::menu_reset);
    ASSERT_EQ(watched.codes, (std::vector<int>{interpreter::exit_not_executable}));
    EXPECT_FALSE(std::filesystem::exists(out)) << "the program never ran";
    const std::string said = "Not ready reading drive C";
    EXPECT_EQ(watched.screens.front().text(9, 1, int(said.size())), said);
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

// DOS refuses to give the memory back after the child: the user is told, not left to guess.
TEST(ExternalCommands, MemoryThatCannotBeTakenBackIsReported) {
    TempDir c, bin;
    c.write("UTIL/VOLTAB.DAT", test::notes_file());
    SystemFixture f({{'C', c.path().string()}}, pc::Adapter::color, c.path().string());
    f.use_commands({{"NET", {recorder(bin, "net.sh", (bin.path() / "net.out").string())}}});
    // From the child's end on, every resize is refused.
    constexpr uint8_t int_dos = 0x21;
    constexpr pc::FarPtr refusing{0xF800, 0x0100};
    f.h.pc.install_handler(refusing, [](pc::Pc& pc) {
        pc.regs.ax.x = 8;  // insufficient memory
        pc.regs.bx.x = 0;
        pc.regs.set_carry(true);
        return pc::HandlerExit::retf2;
    });
    struct RefuseAfter final : interpreter::CommandInterpreter {
        RefuseAfter(interpreter::CommandInterpreter& real, pc::Pc& machine, pc::FarPtr handler)
            : inner(real), pc(machine), refusing(handler) {}
        int run(std::string_view tail) override {
            int code = inner.run(tail);
            pc.set_vector(int_dos, refusing);
            return code;
        }
        interpreter::CommandInterpreter& inner;
        pc::Pc& pc;
        pc::FarPtr refusing;
    } refuse_after(*f.interpreter, f.h.pc, refusing);
    f.kernel.set_interpreter(&refuse_after);
    f.h.key('N');
    auto r = f.run(f.start());
    EXPECT_EQ(r.last, Place::external_command);
    auto s = f.screen();
    EXPECT_EQ(s.text(25, 1, 77),
              " The program's memory could not be taken back.     Press any key to continue ");
    EXPECT_EQ(s.attr(25, 1), 0x4F);
}

}  // namespace
}  // namespace voltab::app
