/*
 * Runs the DOS command interpreter's /C tail parser, program lookup and process start against real
 * scripts in a directory made for each test. A test places scripts, sets aliases where it needs
 * them, and calls run() with a raw command tail; a script that starts leaves its tag and arguments
 * in one output file. That file is the shared evidence: recorded() reads it back, and
 * RecordingHandover checks whether it exists to tell if the child ran before or after a terminal
 * call. Lookups and path mapping go through LocalHost, which performs the helpers' own jobs in
 * this process.
 */
#include "platform/interpreter/command_interpreter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/console/console.h"
#include "platform/hostside/host_jobs.h"
#include "platform/interpreter/command_aliases.h"
#include "tests/support/headless.h"

namespace voltab::interpreter {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

// ---- the command tail ----

TEST(CommandTail, LineAfterSlashCUpToTheCarriageReturn) {
    // No value means there is no /C at all; an empty line means /C with nothing after it. Blanks
    // after /C are kept (" NET"), and none is needed ("/CQDNET" gives "QDNET"). A carriage return
    // ends the tail even before the switch, so "\r/C NET" has no /C.
    const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
        {" /C ED C:\\UTIL\\VOLTAB.DAT\r", " ED C:\\UTIL\\VOLTAB.DAT"},
        {"/c net", " net"},
        {"\t/CQDNET", "QDNET"},
        {"/C NET\rjunk after the tail", " NET"},
        {"/C", ""},
        {"", std::nullopt},
        {" NET", std::nullopt},
        {"/K NET", std::nullopt},
        {"\r/C NET", std::nullopt},
    };
    for (const auto& [tail, line] : cases) {
        SCOPED_TRACE(std::string(tail));
        EXPECT_EQ(interpreter::command_line_of(tail), line);
    }
}

// ---- running programs ----

// Records the handover, noting whether the child had run yet at each call.
class RecordingHandover final : public pc::TerminalHandover {
  public:
    explicit RecordingHandover(fs::path child_output) : child_output_(std::move(child_output)) {}
    void release() override { events.push_back(step("release")); }
    void reclaim() override { events.push_back(step("reclaim")); }

    std::vector<std::string> events;

  private:
    // The child's output file stands in for a clock: it appears only once a recorder has run. A
    // test reading these events must therefore use a child that writes output() and must not
    // create that file beforehand.
    std::string step(const std::string& name) const {
        return name + (fs::exists(child_output_) ? " after child" : " before child");
    }
    fs::path child_output_;
};

// Drive C: on a temporary directory with C:\WORK current, a host PATH directory, and the file
// that the test programs write.
class Interpreter : public ::testing::Test {
    // Counts the fixtures of this process, so that each gets its own directory; the process id in
    // the name keeps test programs running at the same time apart.
    static inline int counter_ = 0;
    // First, so that the members below may use it.
    const fs::path root_ =
        fs::temp_directory_path() /
        ("voltab-interp-" + std::to_string(getpid()) + "-" + std::to_string(++counter_));

  protected:
    Interpreter() {
        fs::create_directories(work());
        fs::create_directories(bin());
    }
    ~Interpreter() override {
        // The error code overload keeps a failed removal from throwing, which in a destructor
        // would end the whole test program.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    fs::path drive() const { return root_ / "c"; }
    fs::path work() const { return drive() / "WORK"; }
    fs::path bin() const { return root_ / "bin"; }
    fs::path output() const { return root_ / "out"; }

    // A /bin/sh script run as a program (we start it directly, not through a shell).
    fs::path script(const fs::path& at, const std::string& body, bool executable = true) {
        // Opening the file truncates it, so a second script at the same path replaces the first;
        // ExitCodeKept relies on this for its "child" script.
        std::ofstream(at) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(at, executable ? fs::perms(0755) : fs::perms(0644));
        return at;
    }
    // Writes `tag` and then its arguments, one a line, to output(), and exits with `code`.
    fs::path recorder(const fs::path& at, const std::string& tag, int code = 0) {
        // The shell's printf repeats its format for every argument, which puts each on its own
        // line: tag "smb" with -b and shares gives three lines. "$@" in quotes keeps the arguments
        // as they were passed, blanks and all.
        return script(at, "printf '%s\\n' '" + tag + "' \"$@\" > '" + output().string() +
                              "'\nexit " + std::to_string(code));
    }

    // Gives no lines when nothing has run, since a missing file simply fails to open. Tests that
    // index the result check its size first.
    Words recorded() const {
        Words lines;
        std::ifstream in(output());
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    interpreter::HostCommandInterpreter interpreter() {
        // bin() is the whole search path here, so a program installed on the machine cannot answer
        // a lookup by accident.
        return interpreter::HostCommandInterpreter(console, terminal, host, aliases,
                                                   bin().string());
    }

    // The host as the kernel offers it, with the lookups made here on the real host: C:\X\Y
    // and \X\Y from the drive root, C:NAME and NAME from C:\WORK; no other drive.
    class LocalHost final : public interpreter::InterpreterHost {
      public:
        explicit LocalHost(const Interpreter& fx) : fx_(fx) {}
        std::optional<std::string> host_path(std::string_view dos) override {
            std::string path(dos);
            if (path.size() >= 2 && path[1] == ':') {
                if (path[0] != 'C' && path[0] != 'c') {
                    return std::nullopt;
                }
                path.erase(0, 2);
            }
            // The base is chosen while the backslashes are still there and after the drive is cut
            // off: "C:\UTIL\X" has become "\UTIL\X" and starts at the drive root, "C:NOTES" has
            // become "NOTES" and starts in C:\WORK.
            fs::path base = !path.empty() && path[0] == '\\' ? fx_.drive() : fx_.work();
            for (char& c : path) {
                if (c == '\\') {
                    c = '/';
                }
            }
            // relative_path() drops the leading slash. Without it "/UTIL/X" would count as
            // absolute, and joining would throw the base away and name a file at the host's own
            // root.
            return (base / fs::path(path).relative_path()).string();
        }
        interpreter::CurrentPlace current_place() override {
            return interpreter::CurrentPlace{fx_.work().string(), "C:\\WORK"};
        }
        Search find_in_current_directory(std::string_view name) override {
            return find_in(fx_.work().string(), name);
        }
        // A lookup that finds nothing returns the Search as it was made, whatever the reply's
        // reason; these tests do not tell a missing directory from a missing file.
        Search find_in(const std::string& dir, std::string_view name) override {
            hostlink::HostReply reply =
                hostside::perform(desk_, hostlink::request::FindProgram{dir, std::string(name)});
            const hostlink::FoundReply& found = std::get<hostlink::FoundReply>(reply);
            Search out;
            if (found.found == hostlink::Found::yes) {
                out.answer = Answer::found;
                out.path = found.host_path;
            }
            return out;
        }
        bool executable(const std::string& path) override {
            hostlink::HostReply reply =
                hostside::perform(desk_, hostlink::request::Executable{path});
            return std::get<hostlink::FoundReply>(reply).found == hostlink::Found::yes;
        }
        std::chrono::milliseconds deadline() const override { return std::chrono::seconds(20); }
        pc::Attention* attention() override { return nullptr; }

      private:
        const Interpreter& fx_;
        std::shared_ptr<hostside::HostFs> host_fs_ = hostside::real_host_fs();
        // Must stay below host_fs_: members are made in the order they are declared, and the desk
        // is made from what that pointer holds.
        hostside::HelperDesk desk_{*host_fs_};
    };

    test::HeadlessPc headless;
    console::Console console{headless.pc};
    RecordingHandover terminal{output()};
    LocalHost host{*this};
    interpreter::Aliases aliases;
};

TEST_F(Interpreter, EditorGetsHostPathsOfMappedDosPaths) {
    aliases["ED"] = {recorder(bin() / "editor", "editor").string()};
    // Words with a mapped drive or a leading backslash become host paths even where no such file
    // exists. The switch /X, a path on the unmapped drive Q: and the bare notes.txt arrive as
    // typed.
    int code = interpreter().run(
        " /C ED C:\\UTIL\\VOLTAB.DAT \\VOLTAB.DAT C:NOTES /X Q:\\ELSE notes.txt\r");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(recorded(), (Words{"editor", (drive() / "UTIL/VOLTAB.DAT").string(),
                                 (drive() / "VOLTAB.DAT").string(), (work() / "NOTES").string(),
                                 "/X", "Q:\\ELSE", "notes.txt"}));
}

TEST_F(Interpreter, AliasArgumentsComeFirstAndNamesIgnoreCase) {
    aliases["net"] = {recorder(bin() / "smb", "smb").string(), "-b"};
    EXPECT_EQ(interpreter().run("/c Net shares\r"), 0);
    EXPECT_EQ(recorded(), (Words{"smb", "-b", "shares"}));
}

TEST_F(Interpreter, AliasProgramIsFoundOnThePath) {
    recorder(bin() / "SmbStatus", "smb");
    aliases["NET"] = {"smbstatus", "-b"};
    EXPECT_EQ(interpreter().run("/C NET"), 0);
    EXPECT_EQ(recorded(), (Words{"smb", "-b"}));
}

TEST_F(Interpreter, MetacharactersArePlainArgumentText) {
    // A shell would remove x, create y and z, and join "q r" into one word. Here blanks alone
    // split the line, so the quotes stay in the text and give two arguments.
    aliases["ED"] = {recorder(bin() / "editor", "editor").string()};
    std::ofstream(work() / "x") << "keep";
    EXPECT_EQ(interpreter().run("/C ED a;rm -rf x $(touch y) `b` |c \"q r\" >z\r"), 0);
    EXPECT_EQ(recorded(), (Words{"editor", "a;rm", "-rf", "x", "$(touch", "y)", "`b`", "|c", "\"q",
                                 "r\"", ">z"}));
    EXPECT_TRUE(fs::exists(work() / "x"));
    EXPECT_FALSE(fs::exists(work() / "y"));
    EXPECT_FALSE(fs::exists(work() / "z"));
    // The test's own current directory is checked too, in case something ran there and not in
    // C:\WORK.
    EXPECT_FALSE(fs::exists("y"));
}

TEST_F(Interpreter, UnknownProgramSaysSoWithoutTouchingTheTerminal) {
    aliases["ED"] = {(bin() / "missing-editor").string()};
    script(work() / "QDNET", "exit 0", false);  // not executable
    recorder(bin() / "net", "net");
    recorder(bin() / "x", "x");
    // Each name has a near miss in place: QDNET lacks the execute bit, net lies on the path but
    // not as NET.EXE or under C:\NOWHERE, and "../bin/x" joined to bin() would reach a script that
    // does exist.
    for (const char* tail :
         {"/C QDNET\r", "/C ED C:\\X", "/C C:\\NOWHERE\\NET", "/C NET.EXE", "/C ../bin/x"}) {
        SCOPED_TRACE(tail);
        // Each round starts from an empty screen, so the message must stand in row 1 and leave the
        // cursor at the start of row 2.
        console.clear_screen();
        EXPECT_EQ(interpreter().run(tail), interpreter::exit_not_found);
        EXPECT_EQ(headless.screen().text(1, 1, 24), "Bad command or file name");
        EXPECT_EQ(console.row(), 2);
        EXPECT_EQ(console.column(), 1);
    }
    // The lookup has to fail before the terminal is released; a release followed by a reclaim
    // would show here as two events.
    EXPECT_TRUE(terminal.events.empty());
    EXPECT_FALSE(fs::exists(output()));
}

TEST_F(Interpreter, TerminalReleasedBeforeTheChildAndReclaimedAfter) {
    recorder(bin() / "net", "net");
    interpreter().run("/C NET");
    // "after child" on the reclaim shows that run() waited for the child to finish its work.
    EXPECT_EQ(terminal.events, (Words{"release before child", "reclaim after child"}));
}

TEST_F(Interpreter, NoCommandRunsNothing) {
    recorder(bin() / "net", "net");
    const test::ScreenDump before = headless.screen();
    // The first three tails have no /C, the last two have one with only blanks behind it. All give
    // 0 and print nothing, unlike an unknown name.
    for (const char* tail : {"", "\r", " NET\r", "/C\r", "/C  \t \r"}) {
        EXPECT_EQ(interpreter().run(tail), 0) << tail;
    }
    EXPECT_FALSE(fs::exists(output()));
    EXPECT_TRUE(terminal.events.empty());
    EXPECT_EQ(headless.screen(), before);
}

TEST_F(Interpreter, ChildRunsInTheDosCurrentDirectory) {
    script(bin() / "where", "pwd > '" + output().string() + "'");
    EXPECT_EQ(interpreter().run("/C WHERE"), 0);
    ASSERT_EQ(recorded().size(), 1u);
    // Both sides are resolved because the temporary directory may itself be reached through a
    // link, which pwd could spell differently.
    EXPECT_EQ(fs::canonical(recorded()[0]), fs::canonical(work()));
}

TEST_F(Interpreter, ChildInheritsNoExtraDescriptors) {
    int fd = ::open("/dev/null", O_RDONLY);  // no close-on-exec
    // Numbers 0 to 2 are the standard streams, which a child has open anyway, so the probe would
    // prove nothing there. A failed open is caught as well.
    ASSERT_GE(fd, 3);
    std::string probe = "/dev/fd/" + std::to_string(fd);
    script(bin() / "fds", "if [ -e " + probe + " ]; then echo open; else echo closed; fi > '" +
                              output().string() + "'");
    interpreter().run("/C FDS");
    ::close(fd);
    EXPECT_EQ(recorded(), Words{"closed"});
}

// Where a name is found: placed files, the command, and which file ran.
struct Placement {
    std::string dir;  // "work" (DOS current directory) or "bin" (host PATH)
    std::string name;
    bool executable = true;
};
struct LookupCase {
    std::string title;
    std::vector<Placement> files;
    std::string command;
    std::string ran;  // "<dir>/<name>" of the file that ran
};

// The parameter interface first: the fixture holds the whole PC inline, more than a sanitizer
// accepts between a base and the start of its object.
class Lookup : public ::testing::WithParamInterface<LookupCase>, public Interpreter {};

TEST_P(Lookup, FindsTheRightFile) {
    const LookupCase& c = GetParam();
    for (const Placement& p : c.files) {
        fs::path dir = p.dir == "work" ? work() : bin();
        if (p.executable) {
            // The tag is the file's place and exact spelling, so the first recorded line tells
            // bin/Net from bin/net.
            recorder(dir / p.name, p.dir + "/" + p.name);
        } else {
            script(dir / p.name, "exit 0", false);
        }
    }
    // The alias is there in every case, but only the one whose command is "ed" uses it; the others
    // show that it does not get in the way.
    aliases["ED"] = {recorder(bin() / "the-editor", "alias").string()};
    EXPECT_EQ(interpreter().run("/C " + c.command), 0);
    ASSERT_FALSE(recorded().empty());
    EXPECT_EQ(recorded()[0], c.ran);
}

// Byte order puts capitals first: for NET with no exact match, "Net" wins over "net" since N is
// 0x4E and n is 0x6E. The titles become test names, so they must be unique and hold no blanks. The
// cases with several spellings need a file system that tells case apart.
INSTANTIATE_TEST_SUITE_P(
    Names, Lookup,
    ::testing::Values(
        LookupCase{"DosNameFindsLowerCaseFileInCurrentDirectory",
                   {{"work", "net_mgr"}},
                   "NET_MGR",
                   "work/net_mgr"},
        LookupCase{"LowerCaseNameFindsUpperCaseFileOnPath",
                   {{"bin", "NET_MGR"}},
                   "net_mgr",
                   "bin/NET_MGR"},
        LookupCase{"CurrentDirectoryBeforePath",
                   {{"bin", "qdnet"}, {"work", "QDNET"}},
                   "QDNET",
                   "work/QDNET"},
        LookupCase{"NonExecutableSkipped",
                   {{"work", "qdnet", false}, {"bin", "qdnet"}},
                   "QDNET",
                   "bin/qdnet"},
        LookupCase{"ExactSpellingFirst",
                   {{"bin", "Net"}, {"bin", "NET"}, {"bin", "net"}},
                   "NET",
                   "bin/NET"},
        LookupCase{"OtherSpellingsInByteOrder", {{"bin", "net"}, {"bin", "Net"}}, "NET", "bin/Net"},
        LookupCase{"AliasBeforeDirectories", {{"work", "ed"}, {"bin", "ED"}}, "ed", "alias"},
        LookupCase{
            "DosPathAsProgram", {{"work", "TOOL"}, {"bin", "TOOL"}}, "C:\\WORK\\TOOL", "work/TOOL"},
        LookupCase{"ExtensionIsPartOfTheName",
                   {{"bin", "net"}, {"bin", "net.exe"}},
                   "NET.EXE",
                   "bin/net.exe"}),
    [](const auto& test) { return test.param.title; });

struct ExitCase {
    std::string title;
    std::string body;
    int code;
};

TEST_F(Interpreter, ExitCodeKept) {
    // The child starts with default signal handling and an empty mask whatever ours are.
    struct sigaction ignore {};
    // An ignored signal stays ignored across exec, while a handler does not. If the child
    // inherited this, its kill -TERM would do nothing and the script would end with 0.
    ignore.sa_handler = SIG_IGN;
    struct sigaction saved_term {};
    ::sigaction(SIGTERM, &ignore, &saved_term);
    sigset_t usr1, saved_mask;
    sigemptyset(&usr1);
    // The blocked mask also survives exec: an inherited one would leave SIGUSR1 pending, and the
    // script would again end with 0.
    sigaddset(&usr1, SIGUSR1);
    ::pthread_sigmask(SIG_BLOCK, &usr1, &saved_mask);

    const ExitCase cases[] = {
        {"success", "exit 0", 0},
        {"failure", "exit 7", 7},
        {"top byte", "exit 255", 255},
        {"SIGTERM we ignore", "kill -TERM $$", interpreter::exit_signal_base + SIGTERM},
        {"SIGINT ignored while we wait", "kill -INT $$", interpreter::exit_signal_base + SIGINT},
        {"SIGUSR1 we block", "kill -USR1 $$", interpreter::exit_signal_base + SIGUSR1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        script(bin() / "child", c.body);
        EXPECT_EQ(interpreter().run("/C CHILD"), c.code);
    }

    ::pthread_sigmask(SIG_SETMASK, &saved_mask, nullptr);
    ::sigaction(SIGTERM, &saved_term, nullptr);
}

TEST_F(Interpreter, ProgramThatCannotStartGives127Silently) {
    // The literal is split because E is a hex digit and would be read as part of \x7f. The file
    // has the execute bit and an ELF signature, so it passes the lookup and fails only when it is
    // started.
    std::ofstream(bin() / "broken") << "\x7f"
                                       "ELF but not really";
    fs::permissions(bin() / "broken", fs::perms(0755));
    // The cursor is left right behind the text, so even a lone line end or a message would change
    // the screen compared below.
    console.print("kept", console::LineEnd::no);
    const test::ScreenDump before = headless.screen();
    EXPECT_EQ(interpreter().run("/C BROKEN"), interpreter::exit_not_executable);
    EXPECT_EQ(headless.screen(), before);
    // The failure comes after the release, so the terminal must still be reclaimed. Both say
    // "before child" because no child ever wrote the output file.
    EXPECT_EQ(terminal.events, (Words{"release before child", "reclaim before child"}));
}

TEST_F(Interpreter, OurKeyboardSignalHandlingIsRestored) {
    struct sigaction mine {};
    // A handler of the test's own differs from both the default and the ignored setting, so a run
    // that put back either of those would be noticed.
    mine.sa_handler = [](int) {};
    struct sigaction saved {};
    ::sigaction(SIGINT, &mine, &saved);
    script(bin() / "child", "exit 0");
    interpreter().run("/C CHILD");
    // The call below does two things at once: it puts the test program's handling back and hands
    // over what run() had left in place.
    struct sigaction after {};
    ::sigaction(SIGINT, &saved, &after);
    EXPECT_EQ(after.sa_handler, mine.sa_handler);
}

}  // namespace
}  // namespace voltab::interpreter
