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

extern char** environ;

namespace voltab::doskernel::test {

inline constexpr const char* python = "/usr/bin/python3";
inline constexpr const char* fusermount = "/usr/bin/fusermount3";

// Starts argv[0] with its output going to `log`; the child's pid, or -1.
inline pid_t spawn(const std::vector<std::string>& argv, const std::string& log) {
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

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

inline bool mounted(const std::string& mount_point) {
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        fields >> id >> parent >> device >> root >> point;
        if (point == mount_point) {
            return true;
        }
    }
    return false;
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
        server = spawn(
            {python, std::string(VOLTAB_SOURCE_DIR) + "/tests/doskernel/fixtures/faulty_fs.py",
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

    TempTree tree;
    std::string mount_point;
    std::string log;
    pid_t server = -1;
};

}  // namespace voltab::doskernel::test
