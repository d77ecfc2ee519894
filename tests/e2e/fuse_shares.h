#pragma once

// Shares that misbehave, for the built program: FUSE filesystems of the fixture
// tests/support/fixtures/faulty_fs.py, each in its mode ("hang", "slow", "ok", "eio"),
// mounted at once for one test. At the end the servers are killed first (so that every call
// stuck on them comes back) and the mounts are taken away lazily; nothing is left behind.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/host_process.h"
#include "tests/support/fuse_process.h"

namespace voltab::e2e {

class FuseShares {
  public:
    static constexpr auto mount_wait = std::chrono::seconds(15);

    // Why FUSE shares cannot be had on this machine, or empty.
    static std::string unavailable() {
        if (access("/dev/fuse", R_OK | W_OK) != 0) {
            return "no usable /dev/fuse";
        }
        if (access(test::fusermount, X_OK) != 0) {
            return "fusermount3 is missing (Debian package fuse3)";
        }
        ProcessResult probe = run_process({test::python, "-c", "import fusepy"}, {});
        if (probe.status != 0) {
            return "python3 with fusepy is missing (Debian package python3-fusepy)";
        }
        return {};
    }

    explicit FuseShares(const std::vector<std::string>& modes) {
        const std::string script =
            std::string(VOLTAB_SOURCE_DIR) + "/tests/support/fixtures/faulty_fs.py";
        for (size_t i = 0; i < modes.size(); ++i) {
            std::filesystem::path point = scratch_.make_dir("share" + std::to_string(i));
            std::string log = (scratch_.path() / ("share" + std::to_string(i) + ".log")).string();
            std::string control =
                (scratch_.path() / ("share" + std::to_string(i) + ".fault")).string();
            servers_.push_back(
                test::spawn({test::python, script, modes[i], point.string(), control}, log));
            mounts_.push_back(point);
            controls_.push_back(control);
        }
        auto until = std::chrono::steady_clock::now() + mount_wait;
        for (size_t i = 0; i < mounts_.size(); ++i) {
            while (!test::mounted(mounts_[i].string())) {
                if (servers_[i] <= 0 || std::chrono::steady_clock::now() > until ||
                    waitpid(servers_[i], nullptr, WNOHANG) == servers_[i]) {
                    error_ = "share " + std::to_string(i) + " (" + modes[i] + ") did not mount";
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    }

    ~FuseShares() {
        for (size_t i = 0; i < servers_.size(); ++i) {
            stop_server(i);
        }
        for (const auto& point : mounts_) {
            if (test::mounted(point.string())) {
                run_process({test::fusermount, "-u", "-z", point.string()}, {});
            }
        }
    }

    FuseShares(const FuseShares&) = delete;
    FuseShares& operator=(const FuseShares&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    const std::filesystem::path& mount(size_t i) const { return mounts_[i]; }
    size_t size() const { return mounts_.size(); }

    // The server stops answering (SIGSTOP) or answers again (SIGCONT): a share that pauses.
    void pause(size_t i) { kill(servers_[i], SIGSTOP); }
    void resume(size_t i) { kill(servers_[i], SIGCONT); }

    // An ok or slow share dies now: "hang" (every call blocks) or "hang-space" (only its free
    // space blocks, its directory still answers).
    void fail(size_t i, const std::string& how) { std::ofstream(controls_[i]) << how; }

    // The server dies without unmounting: calls on the share fail with ENOTCONN.
    void stop_server(size_t i) {
        if (servers_[i] > 0) {
            kill(servers_[i], SIGKILL);
            waitpid(servers_[i], nullptr, 0);
            servers_[i] = -1;
        }
    }

  private:
    ScratchDir scratch_;
    std::vector<std::filesystem::path> mounts_;
    std::vector<std::string> controls_;  // each share's fault file (see faulty_fs.py)
    std::vector<pid_t> servers_;
    std::string error_;
};

}  // namespace voltab::e2e
