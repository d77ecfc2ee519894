#pragma once

// The drives of a DriveTree with shares among them: C:, the shares on D:, E: ..., then the
// tree's D: on the letter after them.

#include <string>

#include "tests/e2e/drive_tree.h"
#include "tests/e2e/fuse_shares.h"
#include "tests/e2e/tmux_session.h"

namespace voltab::e2e {

inline PaneOptions with_shares(const DriveTree& drives, const FuseShares& shares,
                               const std::string& timeout) {
    PaneOptions o = drives.pane();
    std::string setting = "C=" + drives.c.string();
    for (size_t i = 0; i < shares.size(); ++i) {
        setting += ";" + std::string(1, char('D' + i)) + "=" + shares.mount(i).string();
    }
    setting += ";" + std::string(1, char('D' + shares.size())) + "=" + drives.d.string();
    o.env["VOLTAB_DRIVES"] = setting;
    o.env["VOLTAB_DRIVE_TIMEOUT"] = timeout;
    return o;
}

}  // namespace voltab::e2e
