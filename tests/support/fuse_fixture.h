#pragma once

// A FUSE filesystem from fixtures/faulty_fs.py mounted for one test, as the harness mounts it
// (tests/harness/fuse_share.h): it hangs, fails with EIO, or works until its server is killed
// (then ENOTCONN). The fixture never leaves a mount or a process behind: TearDown kills the
// server, then unmounts lazily, and fails the test when a mount is left.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/doskernel/kernel_fixture.h"
#include "tests/harness/fuse_share.h"

namespace voltab::test {

class FuseDrive : public ::testing::Test {
  protected:
    static constexpr auto mount_wait = harness::mount_wait;

    void mount(const std::string& mode) {
        if (std::string why = harness::FuseShare::unavailable(); !why.empty()) {
            GTEST_SKIP() << why;
        }
        mount_point = tree.dir("mnt");
        log = tree.path() + "/fuse.log";
        share = harness::FuseShare(mount_point, mode, tree.path() + "/fuse.fault", log);
        std::string error = share.wait_mounted(mount_wait);
        if (!error.empty() && !share.server_running()) {
            GTEST_SKIP() << error;  // the server could not mount here
        }
        ASSERT_EQ(error, "");
    }

    // The server dies without unmounting: calls on the mount now fail with ENOTCONN.
    void kill_server() { share.kill_server(); }

    void TearDown() override { EXPECT_EQ(share.take_down(), "") << "mount left behind"; }

    doskernel::test::TempTree tree;
    std::string mount_point;
    std::string log;
    harness::FuseShare share;
};

}  // namespace voltab::test
