#pragma once

// Starting the FUSE fixture's processes and telling whether a mount is there: shared by the
// FUSE tests and the kernel's benchmark.

#include <fcntl.h>
#include <spawn.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace voltab::test {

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

}  // namespace voltab::test
