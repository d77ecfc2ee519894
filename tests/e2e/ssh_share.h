#pragma once

// A real network share for the built program: an OpenSSH server started for the test on a free
// port of 127.0.0.1 (host and user keys made in a scratch directory), exporting a small tmpfs,
// and sshfs mounting it without caches of its own, so that a paused server is seen at the next
// call. The server can be paused (its per-connection processes stopped) and resumed, and the
// client killed (the mount then answers ENOTCONN). Everything is taken down at the end: the
// server resumed first, so that no call stays stuck.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/host_process.h"
#include "tests/harness/fuse_share.h"
#include "tests/harness/mounts.h"

namespace voltab::e2e {

class SshShare {
    ScratchDir scratch_;  // first: the paths below live in it

  public:
    static constexpr const char* sshd = "/usr/sbin/sshd";
    static constexpr const char* sshfs = "/usr/bin/sshfs";
    static constexpr const char* keygen = "/usr/bin/ssh-keygen";
    static constexpr auto start_wait = std::chrono::seconds(15);
    static constexpr const char* export_size = "16m";  // 32768 sectors: exact in DOS's fields

    // Why such a share cannot be had here, or empty.
    static std::string unavailable() {
        if (geteuid() != 0) {
            return "the test's OpenSSH server needs root";
        }
        for (const char* program : {sshd, sshfs, keygen}) {
            if (access(program, X_OK) != 0) {
                return std::string(program) + " is missing (Debian packages openssh-server, sshfs)";
            }
        }
        if (access("/dev/fuse", R_OK | W_OK) != 0) {
            return "no usable /dev/fuse";
        }
        return {};
    }

    SshShare() : exported(scratch_.make_dir("export")), mount_point(scratch_.make_dir("mnt")) {
        if (::mount("voltab-export", exported.c_str(), "tmpfs", 0,
                    (std::string("size=") + export_size).c_str()) != 0) {
            error_ = "cannot mount a tmpfs to export";
            return;
        }
        tmpfs_mounted_ = true;
        if (!make_keys() || !start_server() || !mount_share()) {
            return;
        }
    }

    ~SshShare() {
        resume();
        kill_client();
        if (harness::mounted(mount_point)) {
            ProcessResult r = run_process({harness::fusermount, "-u", "-z", mount_point.string()},
                                          {}, {}, harness::unmount_wait);
            if (harness::mounted(mount_point)) {
                std::fprintf(stderr, "ssh share: %s is still mounted: %s\n", mount_point.c_str(),
                             r.err.c_str());
            }
        }
        server_.end();
        if (tmpfs_mounted_) {
            ::umount2(exported.c_str(), MNT_DETACH);
        }
    }

    SshShare(const SshShare&) = delete;
    SshShare& operator=(const SshShare&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // The server stops answering: every process that serves the connection is stopped.
    void pause() {
        paused_ = harness::descendants(server_.pid());
        for (pid_t pid : paused_) {
            kill(pid, SIGSTOP);
        }
    }
    void resume() {
        for (pid_t pid : paused_) {
            kill(pid, SIGCONT);
        }
        paused_.clear();
    }
    // Resumed, and answering again (what was asked meanwhile has come back); false when the
    // share does not answer within the wait.
    bool resume_and_wait() {
        resume();
        auto until = std::chrono::steady_clock::now() + start_wait;
        struct stat st {};
        while (::stat(mount_point.c_str(), &st) != 0) {
            if (std::chrono::steady_clock::now() > until) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    // The client dies without unmounting: calls on the share fail with ENOTCONN.
    void kill_client() { client_.end(std::chrono::milliseconds(0)); }

    // What statvfs says of the exported filesystem: (free for users, total) bytes.
    std::pair<uint64_t, uint64_t> space() const {
        struct statvfs s {};
        ::statvfs(exported.c_str(), &s);
        return {uint64_t(s.f_bavail) * s.f_frsize, uint64_t(s.f_blocks) * s.f_frsize};
    }

    std::filesystem::path exported;
    std::filesystem::path mount_point;

  private:
    bool make_keys() {
        for (const char* name : {"host_key", "user_key"}) {
            ProcessResult r = run_process(
                {keygen, "-q", "-t", "ed25519", "-N", "", "-f", (scratch_.path() / name).string()},
                {});
            if (r.status != 0) {
                error_ = "ssh-keygen failed: " + r.err;
                return false;
            }
        }
        std::filesystem::copy_file(scratch_.path() / "user_key.pub",
                                   scratch_.path() / "authorized_keys");
        return true;
    }

    static int free_port() {
        int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        int port = -1;
        if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) == 0) {
            port = ntohs(a.sin_port);
        }
        ::close(s);
        return port;
    }

    static bool accepts(int port) {
        int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(port));
        bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(s);
        return ok;
    }

    bool start_server() {
        port_ = free_port();
        std::filesystem::create_directories("/run/sshd");  // its privilege separation directory
        const std::filesystem::path dir = scratch_.path();
        std::ofstream(dir / "sshd_config")
            << "Port " << port_ << "\n"
            << "ListenAddress 127.0.0.1\n"
            << "HostKey " << (dir / "host_key").string() << "\n"
            << "AuthorizedKeysFile " << (dir / "authorized_keys").string() << "\n"
            << "PidFile none\n"
            << "PasswordAuthentication no\n"
            << "KbdInteractiveAuthentication no\n"
            << "PermitRootLogin prohibit-password\n"
            << "StrictModes no\n"
            << "UsePAM no\n"
            << "Subsystem sftp internal-sftp\n"
            << "LogLevel ERROR\n";
        server_ = harness::Process(
            harness::Spawn{.argv = {sshd, "-D", "-e", "-f", (dir / "sshd_config").string()},
                           .out = harness::Stream::file(dir / "sshd.log", true),
                           .err = harness::Stream::same_as_out()});
        auto until = std::chrono::steady_clock::now() + start_wait;
        while (!accepts(port_)) {
            if (!server_.running() || std::chrono::steady_clock::now() > until) {
                error_ = "the OpenSSH server did not start within 15 s: " +
                         (server_.started() ? log("sshd.log") : server_.error());
                server_.end();
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    bool mount_share() {
        const std::filesystem::path dir = scratch_.path();
        std::string options = "IdentityFile=" + (dir / "user_key").string() +
                              ",Port=" + std::to_string(port_) +
                              ",StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,"
                              "BatchMode=yes,dir_cache=no,attr_timeout=0,entry_timeout=0,"
                              "negative_timeout=0";
        client_ = harness::Process(
            harness::Spawn{.argv = {sshfs, "-f", "-o", options,
                                    "root@127.0.0.1:" + exported.string(), mount_point.string()},
                           .out = harness::Stream::file(dir / "sshfs.log", true),
                           .err = harness::Stream::same_as_out(),
                           .grace = std::chrono::milliseconds(0)});
        auto until = std::chrono::steady_clock::now() + start_wait;
        while (!harness::mounted(mount_point)) {
            if (!client_.running() || std::chrono::steady_clock::now() > until) {
                error_ = "sshfs could not mount within 15 s: " +
                         (client_.started() ? log("sshfs.log") : client_.error());
                client_.end();
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    std::string log(const std::string& name) const {
        return read_text_file(scratch_.path() / name).value_or("(no log)");
    }

    bool tmpfs_mounted_ = false;
    int port_ = -1;
    harness::Process server_;
    harness::Process client_;
    std::vector<pid_t> paused_;
    std::string error_;
};

}  // namespace voltab::e2e
