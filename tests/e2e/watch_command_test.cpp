// `voltab --watch` as a status bar runs it, its output a pipe: the first line at once, a new
// one only when a drive changes (a share that hangs, and heals), a mount added or taken away
// while it runs in the next line, and an end at once on a signal (during a round stuck on a
// hung share too) or when its reader goes, nothing of ours left behind.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/drive_tree.h"
#include "tests/e2e/fuse_shares.h"
#include "tests/e2e/host_process.h"
#include "tests/harness/wait_until.h"

namespace voltab::e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto deadline = 1s;
constexpr auto interval = 1s;
// The end or the line that comes "at once" where the fault would cost a 60 s deadline or a
// round 60 s or an hour away: far below that, far above what a busy machine adds.
constexpr auto at_once = 10s;

// The watch as a process whose output we read a line at a time.
class Watch {
  public:
    Watch(const std::vector<std::string>& args, const std::vector<std::string>& env,
          const std::filesystem::path& err_log)
        : process_(harness::Spawn{.argv = with_program(args),
                                  .env = env,
                                  .out = harness::Stream::pipe(),
                                  .err = harness::Stream::file(err_log)}) {}

    bool started() const { return process_.started(); }
    harness::Process& process() { return process_; }

    // The next line it prints within `limit`, without its line end; nothing when none came.
    std::optional<std::string> next_line(Clock::duration limit) {
        const Clock::time_point until = Clock::now() + limit;
        for (;;) {
            if (const size_t end = buffer_.find('\n'); end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            const auto left = until - Clock::now();
            if (left <= Clock::duration::zero()) {
                return std::nullopt;
            }
            pollfd p{process_.out_pipe(), POLLIN, 0};
            const int ms = int(std::chrono::ceil<std::chrono::milliseconds>(left).count());
            if (::poll(&p, 1, ms) <= 0) {
                continue;
            }
            char chunk[4096];
            const ssize_t n = ::read(process_.out_pipe(), chunk, sizeof chunk);
            if (n <= 0) {
                return std::nullopt;  // it ended
            }
            buffer_.append(chunk, size_t(n));
        }
    }

    // The next line for which `wanted` holds within `limit`, the others passed over.
    template <class Wanted>
    std::optional<std::string> line_where(Clock::duration limit, Wanted wanted) {
        const Clock::time_point until = Clock::now() + limit;
        while (Clock::now() < until) {
            std::optional<std::string> line = next_line(until - Clock::now());
            if (line && wanted(*line)) {
                return line;
            }
        }
        return std::nullopt;
    }

  private:
    static std::vector<std::string> with_program(const std::vector<std::string>& args) {
        std::vector<std::string> out{program_path()};
        out.insert(out.end(), args.begin(), args.end());
        return out;
    }

    harness::Process process_;
    std::string buffer_;
};

// The watch's environment: ours without the program's own settings, a drive deadline of
// `timeout` seconds, and `extra`.
std::vector<std::string> watch_env(const std::vector<std::string>& extra,
                                   const std::string& timeout = "1") {
    std::vector<std::string> env =
        inherited_environment({"VOLTAB_DRIVES", "VOLTAB_DRIVE_TIMEOUT", "VOLTAB_PACE",
                               "VOLTAB_SOUND", "HOME", "XDG_CONFIG_HOME"});
    env.push_back("VOLTAB_DRIVE_TIMEOUT=" + timeout);
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

bool has(const std::string& line, const std::string& part) {
    return line.find(part) != std::string::npos;
}

// The drive's object in a JSON line says it is ready (or not).
bool drive_ready(const std::string& line, char letter, bool ready) {
    const size_t at = line.find("{\"drive\": \"" + std::string(1, letter) + ":\"");
    return at != std::string::npos &&
           line.find(std::string("\"ready\": ") + (ready ? "true" : "false"), at) <
               line.find('}', at);
}

// Every process of ours gone within `limit` after the program ended.
testing::AssertionResult all_gone(const std::vector<pid_t>& ours, Clock::duration limit) {
    const Clock::time_point until = Clock::now() + limit;
    for (;;) {
        std::vector<pid_t> left;
        for (pid_t p : ours) {
            if (harness::process_alive(p)) {
                left.push_back(p);
            }
        }
        if (left.empty()) {
            return testing::AssertionSuccess();
        }
        if (Clock::now() >= until) {
            testing::AssertionResult failure = testing::AssertionFailure();
            for (pid_t p : left) {
                std::optional<harness::ProcStat> stat = harness::proc_stat(p);
                failure << p << " (" << (stat ? stat->comm : "?") << ") is left; ";
            }
            return failure;
        }
        std::this_thread::sleep_for(20ms);
    }
}

// One of the processes below `pid` waits on a FUSE share within a call's time.
bool a_helper_waits_on_fuse(pid_t pid) {
    return harness::wait_until(harness::call_wait, [&] {
        const std::vector<pid_t> below = harness::descendants(pid);
        return std::any_of(below.begin(), below.end(), harness::waits_on_fuse);
    });
}

class WatchShares : public WithFuseShares {
  protected:
    DriveTree drives;
};

TEST_F(WatchShares, AnObjectAtTheStartAndAtEachChangeThenSigtermLeavesNothing) {
    // C: on a share of its own too: the machine's disk gains and loses free space while other
    // tests run, which would be a change of its own.
    FuseShares shares({"ok", "ok"});
    ASSERT_TRUE(shares.ok()) << shares.error();
    Watch watch({"--watch", "--json", "--interval", "1"},
                watch_env({"VOLTAB_DRIVES=C=" + shares.mount(1).string() +
                           ";D=" + shares.mount(0).string()}),
                drives.scratch.path() / "err");
    ASSERT_TRUE(watch.started()) << watch.process().error();
    std::optional<std::string> first = watch.next_line(deadline + margin);
    ASSERT_TRUE(first) << "no first object";
    EXPECT_TRUE(drive_ready(*first, 'C', true)) << *first;
    EXPECT_TRUE(drive_ready(*first, 'D', true)) << *first;
    EXPECT_TRUE(has(*first, "\"class\": \"ok\"")) << *first;
    // Nothing changes: nothing more, round after round.
    if (std::optional<std::string> line = watch.next_line(interval * 2 + 500ms)) {
        ADD_FAILURE() << "a line with no change: " << *line;
    }

    const std::vector<pid_t> ours = harness::descendants(watch.process().pid());
    ASSERT_FALSE(ours.empty()) << "no spawner or helper process below the program";

    shares.fail(0, "hang");
    std::optional<std::string> hung = watch.next_line(interval + deadline + margin);
    ASSERT_TRUE(hung) << "no object for the hung share";
    EXPECT_TRUE(drive_ready(*hung, 'D', false)) << *hung;
    EXPECT_TRUE(drive_ready(*hung, 'C', true)) << *hung;
    EXPECT_TRUE(has(*hung, "\"text\": \"C:")) << *hung;
    EXPECT_TRUE(has(*hung, " D:DOWN\", \"class\": \"down\"")) << *hung;
    EXPECT_TRUE(has(*hung, "D: " + shares.mount(0).string() + ": not ready: no answer within 1 s"))
        << *hung;

    shares.fail(0, "none");
    std::optional<std::string> healed = watch.next_line(interval + deadline + margin);
    ASSERT_TRUE(healed) << "no object for the healed share";
    EXPECT_TRUE(drive_ready(*healed, 'D', true)) << *healed;

    shares.fail(0, "hang");  // the end comes while a call is stuck on it
    ASSERT_TRUE(watch.next_line(interval + deadline + margin));
    const Clock::time_point begin = Clock::now();
    ASSERT_TRUE(watch.process().signal_process(SIGTERM));
    std::optional<harness::Exit> end = watch.process().wait(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline + margin));
    ASSERT_TRUE(end) << "still running after SIGTERM";
    EXPECT_EQ(end->status(), 128 + SIGTERM);
    EXPECT_LT(Clock::now() - begin, deadline + margin);
    EXPECT_TRUE(all_gone(ours, deadline + margin));
}

// A signal while the round waits on a share that hangs, long before its deadline: the end at
// once, the helper stuck on the share killed. Each signal in turn, one share for all.
TEST_F(WatchShares, ASignalDuringARoundEndsItAtOnce) {
    FuseShares shares({"hang"});
    ASSERT_TRUE(shares.ok()) << shares.error();
    // A deadline far beyond the waits below: the end cannot come from it.
    const std::vector<std::string> env = watch_env(
        {"VOLTAB_DRIVES=C=" + drives.c.string() + ";D=" + shares.mount(0).string()}, "60");
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        Watch watch({"--watch"}, env, drives.scratch.path() / "err");
        ASSERT_TRUE(watch.started()) << watch.process().error();
        // Its own helper stuck on D: (the share's count of held calls would not say whose: a
        // killed watch's calls on their way, and other tests' looks at every mount, reach it too).
        ASSERT_TRUE(a_helper_waits_on_fuse(watch.process().pid()))
            << "the first round does not wait on D:";
        const std::vector<pid_t> ours = harness::descendants(watch.process().pid());
        ASSERT_FALSE(ours.empty());
        const Clock::time_point begin = Clock::now();
        ASSERT_TRUE(watch.process().signal_process(sig));
        std::optional<harness::Exit> end = watch.process().wait(at_once);
        ASSERT_TRUE(end) << "still running after the signal";
        EXPECT_EQ(end->status(), 128 + sig);
        EXPECT_LT(Clock::now() - begin, at_once);
        EXPECT_TRUE(all_gone(ours, at_once));
    }
}

// Its reader gone between rounds (a bar that quit): the end at once, not at the next round.
TEST(WatchCommand, AReaderThatGoesEndsItAtOnce) {
    DriveTree drives;
    Watch watch({"--watch", "--interval", "60"},
                watch_env({"VOLTAB_DRIVES=" + drives.drives_setting()}),
                drives.scratch.path() / "err");
    ASSERT_TRUE(watch.started()) << watch.process().error();
    std::optional<std::string> first = watch.next_line(deadline + margin);
    ASSERT_TRUE(first);
    EXPECT_TRUE(has(*first, "C:") && has(*first, " D:") && has(*first, " F:")) << *first;
    const std::vector<pid_t> ours = harness::descendants(watch.process().pid());
    const Clock::time_point begin = Clock::now();
    watch.process().close_out_pipe();
    std::optional<harness::Exit> end = watch.process().wait(at_once);
    ASSERT_TRUE(end) << "still running with its reader gone";
    EXPECT_EQ(end->status(), 128 + SIGPIPE);
    EXPECT_LT(Clock::now() - begin, at_once);
    EXPECT_TRUE(all_gone(ours, at_once));
}

// An output that takes nothing (a full disk): said on stderr, status 1, nothing of ours left.
TEST(WatchCommand, AnOutputThatCannotBeWrittenEndsIt) {
    DriveTree drives;
    std::vector<std::string> env = watch_env({"VOLTAB_DRIVES=" + drives.drives_setting()});
    ProcessResult r =
        run_process({"/bin/sh", "-c", "exec \"$0\" --watch >/dev/full", program_path()}, env, {},
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline + margin));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "voltab: cannot write to standard output: No space left on device\n");
}

// The drives from the mount table, a share mounted while it runs and taken away again: each
// shows in the next object, long before the next round (an hour away). A mount past Z: is
// among "unlettered" (the test machine's mount table may hold many shares).
TEST_F(WatchShares, AMountAddedOrTakenAwayShowsInTheNextObject) {
    ScratchDir home;
    Watch watch({"--watch", "--json", "--interval", "3600"},
                watch_env({"HOME=" + home.path().string()}), drives.scratch.path() / "err");
    ASSERT_TRUE(watch.started()) << watch.process().error();
    ASSERT_TRUE(watch.next_line(deadline + margin)) << "no first object";

    auto share = std::make_unique<FuseShares>(std::vector<std::string>{"ok"});
    ASSERT_TRUE(share->ok()) << share->error();
    const std::string quoted = "\"" + share->mount(0).string() + "\"";
    std::optional<std::string> added =
        watch.line_where(at_once, [&](const std::string& l) { return has(l, quoted); });
    ASSERT_TRUE(added) << "no object with " << quoted;
    if (!has(*added, "\"unlettered\": [" + quoted) && !has(*added, ", " + quoted + "]")) {
        EXPECT_TRUE(has(*added, "\"directory\": " + quoted + ", \"ready\": true")) << *added;
    }

    share.reset();  // the server killed, the mount taken away
    std::optional<std::string> removed =
        watch.line_where(at_once, [&](const std::string& l) { return !has(l, quoted); });
    EXPECT_TRUE(removed) << "no object without " << quoted;
}

}  // namespace
}  // namespace voltab::e2e
