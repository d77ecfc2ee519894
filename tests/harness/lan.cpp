/*
 * Runs the LAN script as a child process for each step of a LAN's life: the constructor runs its
 * set-up and keeps the key=value lines it prints, fault() passes a host's fault on to it, and the
 * destructor runs the teardown. The mount and export paths come only from those lines, so they are
 * empty when set-up failed. Each run is given the same LAN name and this process's pid, which ties
 * the separate runs to one LAN.
 */
#include "tests/harness/lan.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace voltab::harness {
namespace {

constexpr const char* script_env_path =
    "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

// Tells apart the LANs of one process, whose names share the pid; atomic, so threads cannot draw
// the same number.
int next_number() {
    static std::atomic<int> number{0};
    return number++;
}

}  // namespace

// The word goes to the script as the host of a fault and begins the keys looked up in value(), so
// it must match what the script reads and prints.
const char* lan_host_name(LanHost host) {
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

std::string Lan::script() {
    return VOLTAB_SOURCE_DIR "/tests/lan/lan";
}

std::string Lan::unavailable() {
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

// With the prefix "t" in process 4711 the first LAN is "t4711-0", the next "t4711-1". A failed
// set-up sets error_ and returns without throwing, so the destructor still runs the teardown on
// whatever was made.
Lan::Lan(const std::string& prefix)
    : name_(prefix + std::to_string(getpid()) + "-" + std::to_string(next_number())) {
    ProcessResult r = lan({"setup"}, setup_limit);
    if (r.status != 0) {
        error_ = "the LAN did not come up: " + trimmed(r.err);
        return;
    }
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        // Split at the first '=', so a value may hold more of them: "smb_mount=/a=b" gives "/a=b".
        // Lines without one are skipped.
        auto equals = line.find('=');
        if (equals != std::string::npos) {
            values_[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    for (LanHost host : hosts) {
        if (value(host, "mount").empty() || value(host, "export").empty()) {
            error_ = std::string("the LAN told no mount of ") + lan_host_name(host) + ": " + r.out;
            return;
        }
    }
    up_ = true;
}

Lan::~Lan() {
    try {
        ProcessResult r = lan({"teardown"}, command_limit);
        if (r.status != 0) {
            std::fprintf(stderr, "lan: the teardown of %s failed: %s\n", name_.c_str(),
                         trimmed(r.err).c_str());
        }
    } catch (...) {
        std::fprintf(stderr, "lan: the teardown of %s failed\n", name_.c_str());
    }
}

std::string Lan::fault(LanHost host, const std::vector<std::string>& what) {
    std::vector<std::string> args{"fault", lan_host_name(host)};
    args.insert(args.end(), what.begin(), what.end());
    ProcessResult r = lan(args, command_limit);
    if (r.status != 0) {
        return "lan fault " + std::string(lan_host_name(host)) + " failed: " + trimmed(r.err);
    }
    return {};
}

// One host's failure does not stop the others from being healed; the messages are joined with ";
// ".
std::string Lan::heal_all() {
    std::string failed;
    for (LanHost host : hosts) {
        std::string why = heal(host);
        if (!why.empty()) {
            failed += (failed.empty() ? "" : "; ") + why;
        }
    }
    return failed;
}

std::pair<uint64_t, uint64_t> Lan::space(LanHost host) const {
    struct statvfs s {};
    if (::statvfs(mount(host).c_str(), &s) != 0) {
        return {0, 0};
    }
    // Both counts are in units of f_frsize, and are widened before the multiplication: 1000 blocks
    // of 4096 bytes are 4096000 bytes.
    return {uint64_t(s.f_bavail) * s.f_frsize, uint64_t(s.f_blocks) * s.f_frsize};
}

std::string Lan::value(LanHost host, const std::string& what) const {
    auto it = values_.find(std::string(lan_host_name(host)) + "_" + what);
    return it == values_.end() ? std::string() : it->second;
}

// The script with a PATH of its own and the LAN's root when ours names one.
ProcessResult Lan::lan(const std::vector<std::string>& args,
                       std::chrono::milliseconds limit) const {
    std::vector<std::string> argv{script(), "-n", name_, "-o", std::to_string(getpid())};
    argv.insert(argv.end(), args.begin(), args.end());
    // This list is the script's whole environment, so nothing else set in the caller's reaches it.
    std::vector<std::string> env{script_env_path};
    if (const char* root = std::getenv("VOLTAB_LAN_ROOT")) {
        env.push_back(std::string("VOLTAB_LAN_ROOT=") + root);
    }
    return run(Spawn{.argv = argv, .env = env, .out = Stream::pipe(), .err = Stream::pipe()},
               limit);
}

}  // namespace voltab::harness
