// The harness's processes: what a command prints and how it ends, a limit that ends it with
// everything it started, an ending for one that will not hear SIGTERM, why one did not start,
// and a terminal of its own.
#include "tests/harness/process.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/proc_state.h"
#include "tests/support/temp_dir.h"

namespace voltab::harness {
namespace {

using namespace std::chrono_literals;

// Starts real children, mostly /bin/sh scripts, and checks what the harness reports about them.
// Some tests go through run(), which handles a child's whole life; the others hold a Process and
// call started(), wait() and end() themselves. shell() builds the usual Spawn: both outputs piped,
// standard input left at /dev/null, and this fixed environment, so results do not depend on the
// variables of whoever runs the tests.
const std::vector<std::string> plain_env{"PATH=/usr/bin:/bin"};

Spawn shell(const std::string& script) {
    return Spawn{.argv = {"/bin/sh", "-c", script},
                 .env = plain_env,
                 .out = Stream::pipe(),
                 .err = Stream::pipe()};
}

TEST(Run, TellsWhatTheCommandPrintedAndHowItEnded) {
    struct Case {
        const char* name;
        std::vector<std::string> argv;
        int status;
        std::string out;
        std::string err;
        double at_least_ms = 0.0;
    };
    // In the signal case the shell signals itself, so the expected 143 (128 + 15) comes from
    // Exit::status() and not from an exit code. In the last case no process exists: run() returns
    // its default status -1 with Process::error() as the standard error.
    const Case cases[] = {
        {"both streams and a status",
         {"/bin/sh", "-c", "echo out; echo err >&2; exit 3"},
         3,
         "out\n",
         "err\n"},
        {"a signal", {"/bin/sh", "-c", "kill -TERM $$"}, 128 + SIGTERM, "", ""},
        {"a while", {"/bin/sh", "-c", "sleep 0.2"}, 0, "", "", 200.0},
        {"no such program",
         {"no-such-program-here"},
         -1,
         "",
         "cannot start no-such-program-here: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessResult r = run(
            Spawn{.argv = c.argv, .env = plain_env, .out = Stream::pipe(), .err = Stream::pipe()});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        // Rows that give no time have 0.0 here, which any run meets; only the 0.2 s sleep sets a
        // real lower bound.
        EXPECT_GE(r.ms, c.at_least_ms) << "the run's time";
    }
}

// A background child keeps the output pipe open after its parent is gone: the limit ends the
// whole group, and says so.
TEST(Run, ACommandPastItsLimitIsKilledWithWhatItStarted) {
    const auto start = Clock::now();
    // The sleep's pid is all the script prints, so r.out can be parsed as a number below. `wait`
    // keeps the shell itself alive past the 300 ms.
    ProcessResult r = run(shell("sleep 60 & echo $!; wait"), 300ms);
    // Far below the sleep's 60 s, so run() cannot have waited for the pipe to reach its end by
    // itself.
    EXPECT_LT(Clock::now() - start, 5s);
    EXPECT_EQ(r.status, -1);
    EXPECT_GE(r.ms, 300.0) << "its time runs to the kill";
    EXPECT_NE(r.err.find("/bin/sh did not end within 300 ms and was killed"), std::string::npos)
        << r.err;
    const pid_t sleeper = pid_t(std::stol(r.out));
    // The sleep is the shell's child and not ours, so it cannot be waited for, only looked at
    // until it is gone.
    const auto until = Clock::now() + 5s;
    while (process_alive(sleeper) && Clock::now() < until) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_FALSE(process_alive(sleeper)) << "the background sleep outlived its command";
}

TEST(Process, OneThatIgnoresSigtermIsKilledAfterItsGrace) {
    // An empty trap ignores SIGTERM, and an ignored signal stays ignored across exec, so the short
    // sleeps survive the group's SIGTERM too.
    Spawn how = shell("trap '' TERM; echo ready; while :; do sleep 0.05; done");
    how.own_group = true;
    how.grace = 200ms;
    Process p(how);
    ASSERT_TRUE(p.started()) << p.error();
    char ready[6] = {};
    // "ready" and its newline are six bytes. Without this blocking read SIGTERM could arrive
    // before the trap and end the shell early, with the wrong signal.
    ASSERT_EQ(read(p.out_pipe(), ready, 6), 6);  // its trap is set
    const auto start = Clock::now();
    EXPECT_TRUE(p.end());
    const auto took = Clock::now() - start;
    EXPECT_GE(took, 200ms);
    EXPECT_LT(took, kill_wait);
    ASSERT_TRUE(p.exit());
    EXPECT_EQ(p.exit()->signal, SIGKILL);
    EXPECT_FALSE(p.running());
}

TEST(Process, TellsWhyItDidNotStart) {
    test::TempDir dir;
    struct Case {
        const char* name;
        Spawn how;
        std::string error;
    };
    // Each row fails at a different step: entering the directory, opening a stream, executing the
    // program. The first two errors name their step; the last gives the reason alone.
    const Case cases[] = {
        {"a working directory that is not there",
         Spawn{.argv = {"/bin/true"}, .cwd = dir.path() / "missing"},
         "cannot start /bin/true: entering its working directory: No such file or directory"},
        {"a log in a directory that is not there",
         Spawn{.argv = {"/bin/true"}, .out = Stream::file(dir.path() / "missing" / "log")},
         "cannot start /bin/true: opening its standard streams: No such file or directory"},
        {"a directory for a program", Spawn{.argv = {dir.path().string()}},
         "cannot start " + dir.path().string() + ": Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Process p(c.how);
        EXPECT_FALSE(p.started());
        EXPECT_EQ(p.error(), c.error);
        // With no process there is nothing to report, so wait() is empty, and nothing left behind,
        // so end() is true.
        EXPECT_FALSE(p.wait(0ms));
        EXPECT_TRUE(p.end());
    }
}

TEST(Process, RunsInItsDirectoryWithItsEnvironmentAlone) {
    test::TempDir dir;
    // Set in this process only to show that it does not leak: the child must expand it to nothing
    // and print "[]".
    ASSERT_EQ(setenv("VOLTAB_HARNESS_OURS", "1", 1), 0);
    Spawn how = shell("pwd; echo \"[$ONLY]\" \"[$VOLTAB_HARNESS_OURS]\"");
    how.env = {"PATH=/usr/bin:/bin", "ONLY=theirs"};
    how.cwd = dir.path();
    ProcessResult r = run(how);
    unsetenv("VOLTAB_HARNESS_OURS");
    EXPECT_EQ(r.out, dir.path().string() + "\n[theirs] []\n") << r.err;
    EXPECT_EQ(r.status, 0);
}

TEST(Process, ATerminalOfItsOwnIsItsControllingTerminalOfTheSizeAsked) {
    // `stty size` asks the terminal on its standard input, and /dev/tty opens only for a process
    // that has a controlling terminal, so the last word appears only when both work.
    Process p(Spawn{.argv = {"/bin/sh", "-c", "stty size; exec 3</dev/tty && echo controlling"},
                    .env = plain_env,
                    .terminal = TerminalSize{25, 80}});
    ASSERT_TRUE(p.started()) << p.error();
    std::string shown;
    pollfd ready{p.terminal(), POLLIN, 0};
    while (shown.find("controlling") == std::string::npos && poll(&ready, 1, 5000) > 0) {
        char buffer[256];
        ssize_t n = read(p.terminal(), buffer, sizeof buffer);
        // On Linux, reading our side fails with EIO once the other side is closed, so an error
        // here is an ordinary end of output.
        if (n <= 0) {
            break;
        }
        shown.append(buffer, size_t(n));
    }
    // The terminal turns each "\n" written to it into "\r\n".
    EXPECT_EQ(shown, "25 80\r\ncontrolling\r\n");
    auto ended = p.wait(5000ms);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->status(), 0);
}

}  // namespace
}  // namespace voltab::harness
