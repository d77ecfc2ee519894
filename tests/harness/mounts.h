#pragma once

// This machine's mount table as the program reads it (platform/host/mount_table.h): whether a
// filesystem is mounted at a place, which mounts are shares, and taking shares away inside a
// mount namespace of one's own. Only the table is read: a stat of a mount point could hang on
// a dead share.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace voltab::harness {

// A filesystem the program would take for a drive (no pseudo filesystem) is mounted at
// `point`, on top of whatever else is mounted there.
bool mounted(const std::filesystem::path& point);

// The mount points of the shares (network and FUSE filesystems) in /proc/self/mountinfo text,
// as many as the program has letters for; the root filesystem is never among them.
std::vector<std::string> share_mount_points(std::string_view mountinfo);

// Inside a mount namespace of one's own: every share of its table taken away (detached) but
// those mounted at `keep`. False when one could not be.
bool detach_shares_but(const std::vector<std::string>& keep);

}  // namespace voltab::harness
