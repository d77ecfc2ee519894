#pragma once

// A small LAN of real file servers for the built program, made by tests/lan/lan for one test:
// Samba, OpenSSH (SFTP) and a WebDAV server, each in a network namespace of its own, and their
// FUSE clients (rclone mount, sshfs, rclone mount) mounted where the program sees them. Faults
// are put on a host's link or server and taken off again; at the end everything is torn down,
// after a failed assertion too. A LAN whose test died is swept away by the next one's set-up.

#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/host_process.h"

namespace voltab::e2e {

enum class LanHost { smb, ssh, dav };

inline const char* lan_host_name(LanHost host) {
    switch (host) {
        case LanHost::smb:
            return "smb";
        case LanHost::ssh:
            return "ssh";
        case LanHost::dav:
            return "dav";
    }
    return "?";
}

class Lan {
  public:
    static constexpr std::array<LanHost, 3> hosts{LanHost::smb, LanHost::ssh, LanHost::dav};

    static std::string script() { return VOLTAB_SOURCE_DIR "/tests/lan/lan"; }

    // Why the LAN cannot be had here, or empty.
    static std::string unavailable() {
        if (geteuid() != 0) {
            return "the LAN's namespaces and servers need root";
        }
        if (access("/dev/fuse", R_OK | W_OK) != 0) {
            return "no usable /dev/fuse";
        }
        if (access("/dev/net/tun", R_OK | W_OK) != 0) {
            return "no usable /dev/net/tun (a delayed link runs through tap devices)";
        }
        static const std::vector<std::pair<std::string, std::string>> programs{
            {"/usr/sbin/smbd", "samba"},        {"/usr/bin/smbpasswd", "samba"},
            {"/usr/bin/rclone", "rclone"},      {"/usr/sbin/sshd", "openssh-server"},
            {"/usr/bin/sshfs", "sshfs"},        {"/usr/bin/vde_switch", "vde2"},
            {"/usr/bin/wirefilter", "vde2"},    {"/usr/sbin/nft", "nftables"},
            {"/usr/bin/nsenter", "util-linux"}, {"/usr/bin/ssh-keygen", "openssh-client"},
            {"/usr/bin/fusermount3", "fuse3"},  {"/usr/sbin/ip", "iproute2"},
        };
        for (const auto& [program, package] : programs) {
            if (access(program.c_str(), X_OK) != 0) {
                return program + " is missing (Debian package " + package + ")";
            }
        }
        return {};
    }

    Lan() : name_("vl" + std::to_string(getpid()) + "-" + std::to_string(next_number())) {
        ProcessResult r = lan({"setup"});
        if (r.status != 0) {
            error_ = "the LAN did not come up: " + r.err;
            return;
        }
        std::istringstream lines(r.out);
        std::string line;
        while (std::getline(lines, line)) {
            auto equals = line.find('=');
            if (equals != std::string::npos) {
                values_[line.substr(0, equals)] = line.substr(equals + 1);
            }
        }
        for (LanHost host : hosts) {
            if (value(host, "mount").empty() || value(host, "export").empty()) {
                error_ =
                    std::string("the LAN told no mount of ") + lan_host_name(host) + ": " + r.out;
                return;
            }
        }
        up_ = true;
    }

    ~Lan() {
        try {
            lan({"teardown"});
        } catch (...) {
            std::fprintf(stderr, "lan: the teardown failed\n");
        }
    }

    Lan(const Lan&) = delete;
    Lan& operator=(const Lan&) = delete;

    bool ok() const { return up_; }
    const std::string& error() const { return error_; }

    // Where the host's share is mounted on this machine, and the server's exported directory.
    std::filesystem::path mount(LanHost host) const { return value(host, "mount"); }
    std::filesystem::path exported(LanHost host) const { return value(host, "export"); }

    // A fault on the host: {"delay", "100", "20"}, {"loss", "30"}, {"partition"}, {"pause"};
    // {"none"} takes them all off again.
    testing::AssertionResult fault(LanHost host, const std::vector<std::string>& what) {
        std::vector<std::string> args{"fault", lan_host_name(host)};
        args.insert(args.end(), what.begin(), what.end());
        ProcessResult r = lan(args);
        if (r.status != 0) {
            return testing::AssertionFailure() << "lan fault failed: " << r.err;
        }
        return testing::AssertionSuccess();
    }
    testing::AssertionResult heal(LanHost host) { return fault(host, {"none"}); }

    // What statvfs of the host's mount says, as (free for users, total) bytes. The share must
    // answer: ask before a fault.
    std::pair<uint64_t, uint64_t> space(LanHost host) const {
        struct statvfs s {};
        if (::statvfs(mount(host).c_str(), &s) != 0) {
            return {0, 0};
        }
        return {uint64_t(s.f_bavail) * s.f_frsize, uint64_t(s.f_blocks) * s.f_frsize};
    }

  private:
    static int next_number() {
        static std::atomic<int> number{0};
        return number++;
    }

    std::string value(LanHost host, const std::string& what) const {
        auto it = values_.find(std::string(lan_host_name(host)) + "_" + what);
        return it == values_.end() ? std::string() : it->second;
    }

    ProcessResult lan(std::vector<std::string> args) const {
        std::vector<std::string> argv{script(), "-n", name_, "-o", std::to_string(getpid())};
        argv.insert(argv.end(), args.begin(), args.end());
        return run_process(argv,
                           {"PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"});
    }

    std::string name_;
    std::map<std::string, std::string> values_;
    bool up_ = false;
    std::string error_;
};

}  // namespace voltab::e2e
