#pragma once

// Another tool run beside the program (df, duf), as the harness starts it: its output thrown
// away, timed from its start to its end, which is seen the moment it comes (a pidfd).

#include <signal.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/harness/process.h"

namespace voltab::bench {

class ToolRun {
  public:
    struct Ended {
        double ms;   // from the start to the end
        int status;  // the exit status, or -1 when a signal ended it
    };

    // `mount_namespace`: a descriptor of the mount namespace to run the tool in (-1: ours);
    // `env`: exactly these variables (nothing: ours).
    explicit ToolRun(const std::vector<std::string>& args, int mount_namespace = -1,
                     std::optional<std::vector<std::string>> env = std::nullopt)
        : process_(harness::Spawn{.argv = args,
                                  .env = std::move(env),
                                  .in = harness::Stream::inherit(),
                                  .mount_namespace = mount_namespace,
                                  .grace = std::chrono::milliseconds(0)}) {}

    // Killed if it still runs. One stuck on a dead share is given abandon_after, then told of
    // and left to end by itself (reap() waits longer, once what holds it can let go).
    ~ToolRun() { process_.end(std::chrono::milliseconds(0), abandon_after); }
    ToolRun(const ToolRun&) = delete;
    ToolRun& operator=(const ToolRun&) = delete;

    bool started() const { return process_.started(); }

    // Its end within `limit_s`; nothing when it was still running then: it is killed, and may
    // stay in a stuck call until what holds it lets go (reap() waits for that).
    std::optional<Ended> wait(double limit_s) {
        auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::duration<double>(limit_s));
        if (std::optional<harness::Exit> e = process_.wait(limit)) {
            return Ended{e->ms, e->code};
        }
        process_.signal(SIGKILL);
        return std::nullopt;
    }

    // Its end, once what held it has let go: at most harness::kill_wait, told on stderr when
    // it is still there then.
    void reap() { process_.end(std::chrono::milliseconds(0)); }

  private:
    // What a killed tool may take to go before it counts as stuck.
    static constexpr std::chrono::milliseconds abandon_after{100};

    harness::Process process_;
};

// Runs a command with its output thrown away; the milliseconds from its start to its end. One
// still running after `limit_s` is killed and counts as failed (a tool stuck on a dead mount: it
// is left to end by itself), as does one that could not be started or was killed. `env`:
// exactly these variables (nothing: ours).
inline std::optional<double> run_to_end(
    const std::vector<std::string>& args, double limit_s = 10.0,
    const std::optional<std::vector<std::string>>& env = std::nullopt, int mount_namespace = -1) {
    ToolRun run(args, mount_namespace, env);
    std::optional<ToolRun::Ended> ended = run.wait(limit_s);
    if (!ended || ended->status == -1) {
        return std::nullopt;
    }
    return ended->ms;
}

}  // namespace voltab::bench
