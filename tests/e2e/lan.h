#pragma once

// A small LAN of real file servers for the built program, made by tests/lan/lan for one test
// through the harness (tests/harness/lan.h): Samba, OpenSSH (SFTP) and a WebDAV server, each in
// a network namespace of its own, and their FUSE clients (rclone mount, sshfs, rclone mount)
// mounted where the program sees them. Faults are put on a host's link or server and taken off
// again; at the end everything is torn down, after a failed assertion too. A LAN whose test
// died is swept away by the next one's set-up.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/harness/lan.h"

namespace voltab::e2e {

using harness::lan_host_name;
using harness::LanHost;

class Lan {
  public:
    // Why the LAN cannot be had here, or empty.
    static std::string unavailable() { return harness::Lan::unavailable(); }

    Lan() : lan_("vl") {}

    Lan(const Lan&) = delete;
    Lan& operator=(const Lan&) = delete;

    bool ok() const { return lan_.ok(); }
    const std::string& error() const { return lan_.error(); }

    // Where the host's share is mounted on this machine, and the server's exported directory.
    std::filesystem::path mount(LanHost host) const { return lan_.mount(host); }
    std::filesystem::path exported(LanHost host) const { return lan_.exported(host); }

    // A fault on the host: {"delay", "100", "20"}, {"loss", "30"}, {"partition"}, {"pause"};
    // {"none"} takes them all off again.
    testing::AssertionResult fault(LanHost host, const std::vector<std::string>& what) {
        if (std::string failed = lan_.fault(host, what); !failed.empty()) {
            return testing::AssertionFailure() << failed;
        }
        return testing::AssertionSuccess();
    }
    testing::AssertionResult heal(LanHost host) { return fault(host, {"none"}); }

    // What statvfs of the host's mount says, as (free for users, total) bytes. The share must
    // answer: ask before a fault.
    std::pair<uint64_t, uint64_t> space(LanHost host) const { return lan_.space(host); }

  private:
    harness::Lan lan_;
};

}  // namespace voltab::e2e
