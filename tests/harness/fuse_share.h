#pragma once

// A share that misbehaves on purpose: the FUSE filesystem tests/support/fixtures/faulty_fs.py
// mounted in one of its modes ("hang", "eio", "ok", "slow", "list-einval", "list-eio"), and put
// at fault while it is mounted through its control file ("hang", "hang-space") or a killed
// server (ENOTCONN). The calls it holds and answers are told in its
// calls file, so that a test waits on them rather than for a while. Taken down, the server is
// killed first, so that every call stuck on it comes back, then the mount is taken away lazily,
// within a limit; nothing is left behind that can be helped.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/harness/process.h"

namespace voltab::harness {

inline constexpr const char* python = "/usr/bin/python3";
inline constexpr const char* fusermount = "/usr/bin/fusermount3";
inline constexpr std::chrono::milliseconds mount_wait{15000};
inline constexpr std::chrono::milliseconds unmount_wait{10000};
// What a call on a share may take to come (or come back) where a test waits on it.
inline constexpr std::chrono::milliseconds call_wait{10000};

class FuseShare {
  public:
    // The fixture's script.
    static std::string fixture();
    // Why FUSE shares cannot be had on this machine, or empty.
    static std::string unavailable();

    FuseShare() = default;
    // Starts the fixture's server for `mode` at `mount_point` (made when missing), with its
    // control file `control` and its output in `log`; mounted() waits for the mount.
    FuseShare(const std::filesystem::path& mount_point, const std::string& mode,
              const std::filesystem::path& control, const std::filesystem::path& log);
    // Taken down; what is left behind is told on stderr.
    ~FuseShare();
    FuseShare(FuseShare&& other) noexcept;
    FuseShare& operator=(FuseShare&& other) noexcept;

    // Waits until the share is mounted, at most `limit` from `from`: empty once it is, else
    // what failed (the server could not start or ended, with what it said, or no mount in time).
    std::string wait_mounted(std::chrono::milliseconds limit,
                             Clock::time_point from = Clock::now());
    // The server is still running (it did not end or get killed).
    bool server_running() { return server_.running(); }

    const std::filesystem::path& mount_point() const { return mount_point_; }
    const std::string& mode() const { return mode_; }
    pid_t server_pid() const { return server_.pid(); }

    // An ok or slow share dies now, while its mount stays: "hang" (every call blocks),
    // "hang-space" (its free space alone), or "" (it answers again).
    void fail(const std::string& how) const;
    // The calls the server has held so far (a call held is stuck until the fault is taken off).
    size_t held() const;
    // Waits at most `limit` until the server has held more than `before` calls: the share hangs
    // and something new is stuck on it.
    bool wait_held(size_t before, std::chrono::milliseconds limit = call_wait) const;
    // Waits at most `limit` until the server has answered an `op` call ("statfs", "getattr")
    // and every call it was asked: nothing of the moment is still out on it.
    bool wait_answered(const std::string& op, std::chrono::milliseconds limit = call_wait) const;
    // The server dies without unmounting: calls on the share fail with ENOTCONN.
    void kill_server();
    // The server killed, then the mount taken away (fusermount -u -z, at most unmount_wait):
    // empty when nothing is left, else what is.
    std::string take_down();

  private:
    std::filesystem::path mount_point_;
    std::string mode_;
    std::filesystem::path control_;
    std::filesystem::path log_;
    Process server_;
    bool up_ = false;  // started, and not yet taken down
};

// Shares of the fixture in a directory, each in its mode, mounted at once: ROOT/PREFIXi, with
// its control file ROOT/PREFIXi.fault and its server's output in ROOT/PREFIXi.log.
class FuseShares {
  public:
    FuseShares(const std::filesystem::path& root, const std::string& prefix,
               const std::vector<std::string>& modes, std::chrono::milliseconds wait = mount_wait);
    ~FuseShares();
    FuseShares(const FuseShares&) = delete;
    FuseShares& operator=(const FuseShares&) = delete;

    // Empty when every share mounted; else which did not, and why.
    const std::string& error() const { return error_; }
    size_t size() const { return shares_.size(); }
    FuseShare& operator[](size_t i) { return shares_[i]; }
    const FuseShare& operator[](size_t i) const { return shares_[i]; }
    // Every server killed first, then every mount taken away: empty when nothing is left.
    std::string take_down();

  private:
    std::vector<FuseShare> shares_;
    std::string error_;
};

}  // namespace voltab::harness
