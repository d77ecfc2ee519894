#pragma once

// A FUSE filesystem from fixtures/faulty_fs.py mounted for one test: it hangs, fails with EIO,
// or works until its server is killed (then ENOTCONN). The fixture never leaves a mount or a
// process behind: TearDown kills the server, then unmounts lazily.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/doskernel/kernel_fixture.h"
#include "tests/support/fuse_process.h"

namespace voltab::test {

// Waits for `pid` up to `limit`, then kills it; its exit status, or -1.
inline int wait_for(pid_t pid, std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < until) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

class FuseDrive : public ::testing::Test {
  protected:
    static constexpr auto mount_wait = std::chrono::seconds(15);

    void mount(const std::string& mode) {
        if (access("/dev/fuse", R_OK | W_OK) != 0) {
            GTEST_SKIP() << "no usable /dev/fuse";
        }
        if (access(fusermount, X_OK) != 0) {
            GTEST_SKIP() << fusermount << " is missing (Debian package fuse3)";
        }
        pid_t probe = spawn({python, "-c", "import fusepy"}, tree.path() + "/probe.log");
        if (probe < 0 || wait_for(probe, std::chrono::seconds(30)) != 0) {
            GTEST_SKIP() << "python3 with fusepy is missing (Debian package python3-fusepy)";
        }
        mount_point = tree.dir("mnt");
        log = tree.path() + "/fuse.log";
        server =
            spawn({python, std::string(VOLTAB_SOURCE_DIR) + "/tests/support/fixtures/faulty_fs.py",
                   mode, mount_point},
                  log);
        ASSERT_GT(server, 0) << "could not start the FUSE server";
        auto until = std::chrono::steady_clock::now() + mount_wait;
        while (!mounted(mount_point)) {
            int status = 0;
            if (waitpid(server, &status, WNOHANG) == server) {
                server = -1;
                std::stringstream text;
                text << std::ifstream(log).rdbuf();
                GTEST_SKIP() << "the FUSE server could not mount: " << text.str();
            }
            ASSERT_LT(std::chrono::steady_clock::now(), until) << "no mount after 15 s";
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // The server dies without unmounting: calls on the mount now fail with ENOTCONN.
    void kill_server() {
        if (server > 0) {
            kill(server, SIGKILL);
            waitpid(server, nullptr, 0);
            server = -1;
        }
    }

    void TearDown() override {
        kill_server();  // first: that lets every stuck call come back
        if (!mount_point.empty() && mounted(mount_point)) {
            pid_t umount =
                spawn({fusermount, "-u", "-z", mount_point}, tree.path() + "/umount.log");
            if (umount > 0) {
                wait_for(umount, std::chrono::seconds(10));
            }
        }
        EXPECT_FALSE(!mount_point.empty() && mounted(mount_point)) << "mount left behind";
    }

    doskernel::test::TempTree tree;
    std::string mount_point;
    std::string log;
    pid_t server = -1;
};

}  // namespace voltab::test
