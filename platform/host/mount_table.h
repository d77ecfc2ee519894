#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/doskernel/dos_kernel.h"
#include "platform/hostlink/helper_process.h"

// The drive table a user expects when VOLTAB_DRIVES is unset, from the host's mount table.
namespace voltab::host {

// Total bytes of the filesystem mounted at a mount point; nothing when that cannot be told
// in time (such a mount is kept). 0 leaves the mount out.
using SizeQuery = std::function<std::optional<uint64_t>(const std::string& mount_point)>;

// Network shares and FUSE filesystems (type "nfs4", "cifs", "fuse.sshfs" ...): they may hang,
// and a share is a drive whatever its size.
bool is_share_type(std::string_view type);

// From /proc/self/mountinfo text: C: the root filesystem, D: onward the other real
// filesystems in mount order, U: passed over (it is the user's own VOLTAB directory).
std::vector<doskernel::DriveMapping> drives_from_mount_table(std::string_view mountinfo,
                                                             const SizeQuery& size_of);

// Reads /proc/self/mountinfo. The sizes of local filesystems are asked of a helper from
// `helpers`, waiting at most `probe_timeout`; shares are never asked.
std::vector<doskernel::DriveMapping> host_drives(
    hostlink::HelperLauncher& helpers,
    std::chrono::milliseconds probe_timeout = std::chrono::milliseconds(100));

}  // namespace voltab::host
