#pragma once

// A small LAN of real file servers, made by tests/lan/lan: Samba, OpenSSH (SFTP) and a WebDAV
// server, each in a network namespace of its own, and their FUSE clients (rclone mount, sshfs,
// rclone mount) mounted where the program sees them. Faults are put on a host's link or server
// and taken off again; at the end everything is torn down. A LAN whose owner died is swept away
// by the next one's set-up.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/harness/process.h"

namespace voltab::harness {

enum class LanHost { smb, ssh, dav };

const char* lan_host_name(LanHost host);

class Lan {
  public:
    static constexpr std::array<LanHost, 3> hosts{LanHost::smb, LanHost::ssh, LanHost::dav};
    // What its set-up may take: the script's own waits (15 s for each server and mount) give
    // up before that.
    static constexpr std::chrono::milliseconds setup_limit{180000};
    static constexpr std::chrono::milliseconds command_limit{60000};

    static std::string script();
    // Why the LAN cannot be had here, or empty.
    static std::string unavailable();

    // Sets up a LAN named PREFIX<pid>-<n>, owned by this process.
    explicit Lan(const std::string& prefix);
    ~Lan();
    Lan(const Lan&) = delete;
    Lan& operator=(const Lan&) = delete;

    bool ok() const { return up_; }
    const std::string& error() const { return error_; }
    const std::string& name() const { return name_; }

    // Where the host's share is mounted on this machine, and the server's exported directory.
    std::filesystem::path mount(LanHost host) const { return value(host, "mount"); }
    std::filesystem::path exported(LanHost host) const { return value(host, "export"); }

    // A fault on the host: {"delay", "100", "20"}, {"loss", "30"}, {"partition"}, {"pause"};
    // {"none"} takes them all off again. Empty when it is set, else what the script said.
    std::string fault(LanHost host, const std::vector<std::string>& what);
    std::string heal(LanHost host) { return fault(host, {"none"}); }
    // Every host healed; empty when all were.
    std::string heal_all();

    // What statvfs of the host's mount says, as (free for users, total) bytes. The share must
    // answer: ask before a fault.
    std::pair<uint64_t, uint64_t> space(LanHost host) const;

  private:
    std::string value(LanHost host, const std::string& what) const;
    ProcessResult lan(const std::vector<std::string>& args, std::chrono::milliseconds limit) const;

    std::string name_;
    std::map<std::string, std::string> values_;
    bool up_ = false;
    std::string error_;
};

}  // namespace voltab::harness
