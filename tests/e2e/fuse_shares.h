#pragma once

// Shares that misbehave, for the built program: FUSE filesystems of the fixture
// tests/support/fixtures/faulty_fs.py, each in its mode ("hang", "slow", "ok", "eio"),
// mounted at once for one test, as the harness mounts them (tests/harness/fuse_share.h). At
// the end the servers are killed first (so that every call stuck on them comes back) and the
// mounts are taken away lazily; nothing is left behind.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/host_process.h"
#include "tests/harness/fuse_share.h"

namespace voltab::e2e {

class FuseShares {
  public:
    static constexpr auto mount_wait = harness::mount_wait;

    // Why FUSE shares cannot be had on this machine, or empty.
    static std::string unavailable() { return harness::FuseShare::unavailable(); }

    explicit FuseShares(const std::vector<std::string>& modes)
        : shares_(scratch_.path(), "share", modes, mount_wait) {}

    FuseShares(const FuseShares&) = delete;
    FuseShares& operator=(const FuseShares&) = delete;

    bool ok() const { return shares_.error().empty(); }
    const std::string& error() const { return shares_.error(); }
    const std::filesystem::path& mount(size_t i) const { return shares_[i].mount_point(); }
    size_t size() const { return shares_.size(); }

    // An ok or slow share dies now: "hang" (every call blocks) or "hang-space" (only its free
    // space blocks, its directory still answers).
    void fail(size_t i, const std::string& how) { shares_[i].fail(how); }
    // The calls share i's server has held so far, and a wait until it holds more than `before`:
    // something new is stuck on it.
    size_t held(size_t i) const { return shares_[i].held(); }
    bool wait_held(size_t i, size_t before) const { return shares_[i].wait_held(before); }
    // Share i has answered an `op` call ("statfs") and every call it was asked.
    bool wait_answered(size_t i, const std::string& op) const {
        return shares_[i].wait_answered(op);
    }

  private:
    ScratchDir scratch_;  // first in, last out: the mounts are in it
    harness::FuseShares shares_;
};

// A test with FUSE shares: skipped, and said why, where this machine cannot have them.
class WithFuseShares : public testing::Test {
  protected:
    void SetUp() override {
        if (std::string why = FuseShares::unavailable(); !why.empty()) {
            GTEST_SKIP() << why;
        }
    }
};

}  // namespace voltab::e2e
