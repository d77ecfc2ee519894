// The built program and its terminal: a pane too small for the screen, SIGTERM, settings
// refused before the screen is touched, and no terminal or one of a type that cannot show the
// screen.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/drive_tree.h"
#include "tests/e2e/main_screen.h"
#include "tests/e2e/tmux_session.h"

namespace voltab::e2e {
namespace {

// The two failing statuses are kept apart on purpose. The refused-setting runs have no terminal
// either, so a program that looked for one first would end with 1 where 2 is expected, and the
// order of its checks shows in the status.
constexpr int exit_bad_setting = 2;
constexpr int exit_no_terminal = 1;

// The message of a window too small for the screen, naming both sizes.
bool size_message_naming(const PaneScreen& s, std::string_view needed, std::string_view actual) {
    // Rows count from 1 and are joined with a newline, so a size must stand whole on one row: "80
    // x" at the end of one row and "25" at the start of the next do not match.
    std::string all;
    for (int r = 1; r <= s.rows(); ++r) {
        all += s.line(r) + "\n";
    }
    return all.find(needed) != std::string::npos && all.find(actual) != std::string::npos;
}

TEST(SmallPaneTest, NamesBothSizesAndShowsTheScreenOnceTheWindowIsLargeEnough) {
    DriveTree drives;
    TmuxSession tmux(drives.pane(60, 20));
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.wait_for("a message naming 80 x 25 and 60 x 20", [](const PaneScreen& s) {
        return size_message_naming(s, "80 x 25", "60 x 20");
    }));
    // The session also records the new size and parses later captures with it, so a size change
    // has to go through this call.
    tmux.resize(80, 25);
    EXPECT_TRUE(tmux.wait_for("the main menu after the resize",
                              [](const PaneScreen& s) { return menu_with_highlight(s, 1); }));
    // The latest capture is the one that satisfied the wait, so banner and menu are checked on the
    // same frame.
    EXPECT_TRUE(banner_shown(tmux.last_screen()));
}

TEST(SmallPaneTest, ShrunkWhileTheMenuIsUpAndGrownAgainTheMenuIsAsItWas) {
    DriveTree drives;
    TmuxSession tmux(drives.pane());
    ASSERT_TRUE(in_main_menu(tmux));
    tmux.keys({"Down"});
    ASSERT_TRUE(tmux.wait_for("item 2 highlighted",
                              [](const PaneScreen& s) { return menu_with_highlight(s, 2); }));
    const PaneScreen before = tmux.last_screen();
    tmux.resize(70, 20);
    ASSERT_TRUE(tmux.wait_for("a message naming 80 x 25 and 70 x 20", [](const PaneScreen& s) {
        return size_message_naming(s, "80 x 25", "70 x 20");
    }));
    tmux.resize(80, 25);
    EXPECT_TRUE(tmux.wait_for("the menu as it was, whole",
                              [&](const PaneScreen& s) { return s == before; }));
    tmux.keys({"Down"});  // and it goes on from there
    EXPECT_TRUE(tmux.wait_for("item 3 highlighted",
                              [](const PaneScreen& s) { return menu_with_highlight(s, 3); }));
}

TEST(SmallPaneTest, EscAtTheSizeMessageEndsTheProgramAsTheUserAsked) {
    DriveTree drives;
    TmuxSession tmux(drives.pane(60, 20));
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.wait_for("the size message", [](const PaneScreen& s) {
        return s.line(3).find("press Esc to quit") != std::string::npos;
    }));
    tmux.keys({"Escape"});
    auto ending = tmux.wait_for_ending();
    ASSERT_TRUE(ending);
    EXPECT_EQ(ending->status, 0) << "a choice of the user's, not a signal";
    EXPECT_TRUE(ending->tty_sane);
}

TEST(SignalTest, SigtermLeavesTheTerminalSane) {
    DriveTree drives;
    TmuxSession tmux(drives.pane());
    ASSERT_TRUE(in_main_menu(tmux));
    ASSERT_EQ(tmux.display("#{alternate_on}"), "1") << "the program draws on the alternate screen";
    auto pid = tmux.program_pid();
    ASSERT_TRUE(pid) << "no voltab process under the pane's shell";
    ASSERT_EQ(kill(*pid, SIGTERM), 0);

    auto ending = tmux.wait_for_ending();
    ASSERT_TRUE(ending);
    EXPECT_EQ(ending->status, 128 + SIGTERM);
    EXPECT_TRUE(ending->tty_sane) << "canonical input, echo and signal keys are back";
    EXPECT_EQ(tmux.display("#{alternate_on}"), "0");
    EXPECT_EQ(tmux.display("#{cursor_flag}"), "1") << "the cursor is visible again";
}

// The program started from an interactive shell with job control (bash), as a user starts
// it: Ctrl-Z stops it as a job, with the terminal as it was before (the normal screen, the
// cursor, the keypad) and the shell's prompt back; fg brings the screen back whole, and the
// program goes on from where it was.
TEST(JobControlTest, CtrlZStopsTheProgramAndFgBringsTheScreenBackWhole) {
    DriveTree drives;
    PaneOptions options = drives.pane();
    const auto shell =
        drives.scratch.write("shell", "#!/bin/sh\nexec bash --norc --noprofile -i\n");
    std::filesystem::permissions(shell, std::filesystem::perms::owner_all);
    options.program = shell.string();
    options.env["PS1"] = "$ ";
    // Started by hand, not by the shell function that waits for its answer in a cwd file.
    options.env.erase("VOLTAB_CWD_FILE");
    TmuxSession tmux(options);
    ASSERT_TRUE(tmux.started());
    auto prompt_last = [](const PaneScreen& s) { return s.last_line_is("$"); };
    ASSERT_TRUE(tmux.wait_for("bash's prompt", prompt_last));
    tmux.text(program_path());
    tmux.keys({"Enter"});
    ASSERT_TRUE(tmux.wait_for("the main menu",
                              [](const PaneScreen& s) { return menu_with_highlight(s, 1); }));
    tmux.keys({"Down"});
    ASSERT_TRUE(tmux.wait_for("item 2 highlighted",
                              [](const PaneScreen& s) { return menu_with_highlight(s, 2); }));
    const PaneScreen before = tmux.last_screen();
    ASSERT_EQ(tmux.display("#{keypad_flag}"), "1");

    tmux.keys({"C-z"});
    ASSERT_TRUE(tmux.wait_for("the job stopped and the prompt back", [&](const PaneScreen& s) {
        return s.row_containing("Stopped") != 0 && prompt_last(s);
    }));
    EXPECT_EQ(tmux.display("#{alternate_on}"), "0");
    EXPECT_EQ(tmux.display("#{cursor_flag}"), "1") << "the cursor is visible again";
    EXPECT_EQ(tmux.display("#{keypad_flag}"), "0") << "the keypad in its normal mode";
    const pid_t pane = pid_t(std::stol(tmux.display("#{pane_pid}")));
    std::optional<ProcStat> program;
    for (const ProcStat& p : all_processes()) {
        auto parent = proc_stat(p.ppid);
        if (p.comm == "voltab" && parent && parent->ppid == pane) {
            program = p;
        }
    }
    ASSERT_TRUE(program) << "no voltab under the pane's bash";
    EXPECT_EQ(program->state, 'T') << "the program is stopped";

    tmux.text("fg");
    tmux.keys({"Enter"});
    EXPECT_TRUE(tmux.wait_for("the screen as it was, whole",
                              [&](const PaneScreen& s) { return s == before; }));
    EXPECT_EQ(tmux.display("#{alternate_on}"), "1");
    EXPECT_EQ(tmux.display("#{keypad_flag}"), "1");
    tmux.keys({"Down"});
    EXPECT_TRUE(tmux.wait_for("item 3 highlighted",
                              [](const PaneScreen& s) { return menu_with_highlight(s, 3); }));

    // Stopped again and killed as a job (the shell sends SIGTERM, then SIGCONT): it ends from
    // the background, rather than stopping again there to set the terminal's modes.
    tmux.keys({"C-z"});
    ASSERT_TRUE(tmux.wait_for("stopped again", prompt_last));
    tmux.text("kill %1; wait -f %1; echo ended $?");
    tmux.keys({"Enter"});
    EXPECT_TRUE(tmux.wait_for("the job ended by its signal", [](const PaneScreen& s) {
        return s.row_containing("ended 143") != 0;
    }));
}

// Started by a shell without job control (sh -c), nobody could continue a stopped program:
// Ctrl-Z is a key there, as on DOS (one the menu does not know: the highlight goes back to
// item 1), and the program goes on.
TEST(JobControlTest, WithoutJobControlCtrlZLeavesTheProgramRunning) {
    DriveTree drives;
    TmuxSession tmux(drives.pane());
    ASSERT_TRUE(in_main_menu(tmux));
    tmux.keys({"Down", "Down", "C-z", "Down"});
    EXPECT_TRUE(tmux.wait_for("item 2 highlighted",
                              [](const PaneScreen& s) { return menu_with_highlight(s, 2); }));
    EXPECT_EQ(tmux.display("#{alternate_on}"), "1");
}

// The variables of a run that gets as far as the terminal: the test drives and no sound.
std::map<std::string, std::string> valid_settings(const DriveTree& drives) {
    return {{"PATH", "/usr/bin:/bin"}, {"HOME", drives.util.string()},
            {"LANG", "C.UTF-8"},       {"TERM", "tmux-256color"},
            {"VOLTAB_SOUND", "off"},   {"VOLTAB_DRIVES", drives.drives_setting()}};
}

// The map holds one value per name, so a test that overrides a setting replaces it here instead of
// passing the name twice. Values go through unchanged, even a newline as in "off\n".
std::vector<std::string> environment_of(const std::map<std::string, std::string>& vars) {
    std::vector<std::string> env;
    for (const auto& [name, value] : vars) {
        env.push_back(name + "=" + value);
    }
    return env;
}

struct BadSetting {
    const char* name;
    const char* value;
    std::vector<std::string> says;  // words the message must hold besides the variable's name
};

class BadSettingTest : public testing::TestWithParam<BadSetting> {};

// Run without a terminal: the setting must be refused before the program looks for one.
TEST_P(BadSettingTest, GivesOneLineOnStderrAndStatusTwoWithoutTouchingTheScreen) {
    DriveTree drives;
    auto vars = valid_settings(drives);
    // This replaces a valid setting, such as VOLTAB_SOUND, or adds one that has no default here,
    // such as VOLTAB_PACE. Either way it is the only departure from the valid settings.
    vars[GetParam().name] = GetParam().value;
    ProcessResult r = run_process({program_path()}, environment_of(vars));
    EXPECT_EQ(r.status, exit_bad_setting) << r.err;
    EXPECT_EQ(r.out, "") << "nothing for the screen";
    // The next check needs text: with an empty string, size() - 1 wraps round to npos, which is
    // also what find() returns, and the comparison would pass.
    ASSERT_FALSE(r.err.empty());
    // The first newline must be the last character. For the value "off\n" this holds only if the
    // message shows the newline escaped, which is why that row expects the text \x0A.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    EXPECT_NE(r.err.find(GetParam().name), std::string::npos) << r.err;
    for (const std::string& word : GetParam().says) {
        EXPECT_NE(r.err.find(word), std::string::npos) << r.err;
    }
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << "no escape sequences";
}

INSTANTIATE_TEST_SUITE_P(
    Settings, BadSettingTest,
    testing::Values(
        BadSetting{"VOLTAB_PACE", "fast", {"real", "instant"}},
        BadSetting{"VOLTAB_PACE", "", {"real", "instant"}},
        BadSetting{"VOLTAB_ADAPTER", "ega", {"color", "mono"}},
        BadSetting{"VOLTAB_ADAPTER", "vga", {"color", "mono"}},
        BadSetting{"VOLTAB_PALETTE", "vga", {"cga or terminal", "vga"}},
        BadSetting{"VOLTAB_PALETTE", "", {"cga or terminal"}},
        BadSetting{"VOLTAB_SOUND", "loud", {"auto, pcm, bell or off", "loud"}},
        BadSetting{"VOLTAB_SOUND", "off\n", {"auto, pcm, bell or off", "\\x0A"}},
        BadSetting{"VOLTAB_DRIVES", "1=/tmp", {"\"1\" is not a drive letter", "LETTER=DIRECTORY"}},
        BadSetting{"VOLTAB_DRIVES", "C=/a;C=/b", {"drive C is given twice", "LETTER=DIRECTORY"}},
        BadSetting{"VOLTAB_DRIVES", "C=", {"drive C has an empty directory", "LETTER=DIRECTORY"}},
        BadSetting{"VOLTAB_DRIVE_TIMEOUT", "0", {"positive number of seconds"}},
        BadSetting{"VOLTAB_DRIVE_TIMEOUT", "soon", {"\"soon\"", "positive number of seconds"}},
        BadSetting{"VOLTAB_COMMANDS", "ED", {"has no '='", "NAME=program"}},
        BadSetting{"VOLTAB_CWD_FILE", "", {"is empty", "path of a file"}}),
    [](const testing::TestParamInfo<BadSetting>& test) {
        // The index keeps names unique when a variable has several rows: the first two become
        // VOLTAB_PACE_0 and VOLTAB_PACE_1. The value stays out because test names allow only
        // letters, digits and underscores.
        return std::string(test.param.name) + "_" + std::to_string(test.index);
    });

// A pseudo-terminal of the test's own, closed at the end.
struct Pty {
    int master = -1;
    int slave = -1;
    Pty() = default;
    // A copy would close the same descriptors a second time.
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    ~Pty() {
        // openpty() sets both descriptors when it succeeds, so the master speaks for the pair, and
        // an object never opened closes nothing.
        if (master >= 0) {
            close(slave);
            close(master);
        }
    }
    bool open() { return openpty(&master, &slave, nullptr, nullptr, nullptr) == 0; }
};

// Valid settings, but standard input or output is not a terminal (a pipe, /dev/null): one line
// says so, status 1, and nothing reaches the terminal that there is.
TEST(NoTerminalTest, SaysItNeedsOneWithStatusOne) {
    struct Case {
        const char* name;
        bool input_is_a_terminal;
        bool output_is_a_terminal;
    };
    const Case cases[] = {
        {"neither", false, false},
        {"output piped", true, false},
        {"input from /dev/null", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own drives and pseudo-terminal, so output or changed modes from one
        // case cannot show up in the next.
        DriveTree drives;
        Pty pty;
        ASSERT_TRUE(pty.open());
        const int master = pty.master;
        const int slave = pty.slave;
        termios before{};
        tcgetattr(slave, &before);
        ProcessStreams streams{c.input_is_a_terminal ? slave : -1,
                               c.output_is_a_terminal ? slave : -1};
        ProcessResult r =
            run_process({program_path()}, environment_of(valid_settings(drives)), streams);
        EXPECT_EQ(r.status, exit_no_terminal);
        EXPECT_EQ(r.err,
                  "voltab: needs a terminal: standard input and output must be a terminal\n");
        EXPECT_EQ(r.out, "");
        // The program has ended: what it wrote to the terminal comes before this mark.
        const std::string mark = "<mark>";
        // The mark has no newline, because the terminal's usual output processing would turn it
        // into CR LF and spoil the exact comparison below.
        ASSERT_EQ(write(slave, mark.data(), mark.size()), ssize_t(mark.size()));
        std::string shown;
        pollfd p{master, POLLIN, 0};
        // The mark may arrive in pieces, so they are gathered until it is complete. Each wait is
        // limited to 5 seconds, so a mark that never comes fails the comparison instead of
        // blocking in read().
        while (shown.find(mark) == std::string::npos && poll(&p, 1, 5000) > 0) {
            char buffer[256];
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            shown.append(buffer, size_t(n));
        }
        EXPECT_EQ(shown, mark) << "nothing on the terminal";
        termios after{};
        tcgetattr(slave, &after);
        // The local flags hold canonical input, echo and signal keys, the modes a full-screen
        // program usually switches off.
        EXPECT_EQ(after.c_lflag, before.c_lflag) << "the terminal's modes untouched";
    }
}

// A terminal type that cannot show the screen: its one line, status 1, and the terminal as it
// was (its modes, the normal screen, nothing else written on it).
struct BadTerminalType {
    const char* name;
    const char* term;  // nullptr: TERM not set at all (`env -u TERM voltab`)
    std::string line;
};

void PrintTo(const BadTerminalType& type, std::ostream* out) {
    if (type.term == nullptr) {
        *out << "TERM unset";
    } else {
        *out << "TERM=\"" << type.term << "\"";
    }
}

class TerminalTypeTest : public testing::TestWithParam<BadTerminalType> {};

TEST_P(TerminalTypeTest, IsRefusedInOneLineAndLeavesTheTerminalAsItWas) {
    DriveTree drives;
    PaneOptions options = drives.pane();
    if (GetParam().term != nullptr) {
        options.env["TERM"] = GetParam().term;
    } else {  // the pane always has a TERM: a wrapper takes it away
        const std::filesystem::path wrapper = drives.scratch.write(
            "without-term", "#!/bin/sh\nunset TERM\nexec " + shell_quote(program_path()) + "\n");
        std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
        options.program = wrapper.string();
    }
    TmuxSession tmux(options);
    ASSERT_TRUE(tmux.started());
    auto ending = tmux.wait_for_ending();
    ASSERT_TRUE(ending);
    EXPECT_EQ(ending->status, exit_no_terminal);
    EXPECT_TRUE(ending->tty_sane);
    const PaneScreen& s = tmux.last_screen();
    EXPECT_EQ(s.line(1), GetParam().line) << s.dump();
    EXPECT_EQ(ending->row, 2) << "one line above the shell's\n" << s.dump();
    EXPECT_EQ(tmux.display("#{alternate_on}"), "0");
}

INSTANTIATE_TEST_SUITE_P(
    Types, TerminalTypeTest,
    testing::Values(
        // Known, but it cannot address the cursor.
        BadTerminalType{"Dumb", "dumb",
                        "voltab: needs a full-screen terminal: \"dumb\" cannot address the cursor"},
        BadTerminalType{
            "Unknown", "no-such-terminal",
            "voltab: cannot use terminal type \"no-such-terminal\": no terminfo entry for it"},
        // Not set, or set but empty: told as such, not as a type named "".
        BadTerminalType{"Unset", nullptr, "voltab: needs a terminal type: TERM is not set"},
        BadTerminalType{"Empty", "", "voltab: needs a terminal type: TERM is empty"},
        // A path is no terminal type, even one to an entry in the database.
        BadTerminalType{"APath", "x/xterm",
                        "voltab: cannot use terminal type \"x/xterm\": no terminfo entry for it"}),
    [](const testing::TestParamInfo<BadTerminalType>& type) { return type.param.name; });

// The directory change for the shell cannot be left behind: the user reads why under the
// last screen, and the program's own status is kept.
TEST(CwdFileTest, OneThatCannotBeWrittenIsToldOnStderrAfterTheScreen) {
    DriveTree drives;
    PaneOptions options = drives.pane();
    const std::string cwd_file = (drives.util / "no-such-directory" / "cwd").string();
    options.env["VOLTAB_CWD_FILE"] = cwd_file;
    TmuxSession tmux(options);
    ASSERT_TRUE(in_main_menu(tmux));
    tmux.keys({"Escape"});
    ASSERT_TRUE(tmux.wait_for("the exit request", [](const PaneScreen& s) {
        return s.shows(6, 15, " Exit to DOS Request ");
    }));
    tmux.keys({"y"});
    auto ending = tmux.wait_for_ending();
    ASSERT_TRUE(ending);
    EXPECT_EQ(ending->status, 0);
    EXPECT_TRUE(ending->tty_sane);
    const PaneScreen& s = tmux.last_screen();
    std::string all;  // the rows joined as the terminal wrapped them
    for (int r = 1; r <= s.rows(); ++r) {
        all += s.line(r);
    }
    EXPECT_NE(all.find(cwd_file + " could not be written: No such file or directory"),
              std::string::npos)
        << s.dump();
}

}  // namespace
}  // namespace voltab::e2e
