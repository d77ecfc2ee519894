#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dosbase/timings.h"
#include "platform/doskernel/drive_mapping.h"
#include "platform/hostlink/helper_process.h"

// The drive table a user expects when VOLTAB_DRIVES is unset, from the host's mount table.
namespace voltab::host {

// Total bytes of the filesystem mounted at a mount point; nothing when that cannot be told
// in time (such a mount is kept). 0 leaves the mount out.
using SizeQuery = std::function<std::optional<uint64_t>(const std::string& mount_point)>;

// A mount of the mount table: where, what and from where.
struct Mount {
    std::string device;  // major:minor
    std::string mount_point;
    std::string type;    // "ext4", "nfs4", "fuse.sshfs"
    std::string source;  // "/dev/sda2", "//fs/projects", "alice@nas:/srv"
};

// The mounts of /proc/self/mountinfo text that can be seen, in its order: the last mount on
// each mount point.
std::vector<Mount> visible_mounts(std::string_view mountinfo);

// The mount that holds `path`: the one with the longest mount point it lies in, as written;
// none where no mount does.
const Mount* mount_holding(const std::vector<Mount>& mounts, const std::string& path);

// Network shares and FUSE filesystems (type "nfs4", "cifs", "fuse.sshfs" ...): they may hang,
// and a share is a drive whatever its size.
bool is_share_type(std::string_view type);
// Whether a share of this type asks its server for the space at every call (sshfs): its space
// then proves it answers, without its listing.
bool space_from_server(std::string_view type);
// Marks `drive` as the mount that holds it says: local on a local filesystem, and no listing
// where its space comes from the server (space_from_server). No mount: neither local nor
// spared the listing.
void mark_from(doskernel::DriveMapping& drive, const Mount* mount);

// The drives of a mount table, and the mount points of the drives it would have had past Z:.
struct MountDrives {
    std::vector<doskernel::DriveMapping> drives;
    std::vector<std::string> unlettered;
};

// From the visible mounts (visible_mounts'): C: the root filesystem, D: onward the other real
// filesystems in mount order, U: passed over (it is the user's own VOLTAB directory). Each
// drive is marked as its mount says (mark_from).
MountDrives drives_of_mounts(const std::vector<Mount>& visible, const SizeQuery& size_of);
// The same of /proc/self/mountinfo text.
MountDrives drives_of_mount_table(std::string_view mountinfo, const SizeQuery& size_of);

// Marks each drive as the mount of `visible` that holds its root says (the one with the
// longest mount point that holds it, as written): a drive table of the user's own.
void mark_local_drives(std::vector<doskernel::DriveMapping>& drives,
                       const std::vector<Mount>& visible);

// /proc/self/mountinfo's text; empty when it cannot be read.
std::string read_mount_table();

// Reads /proc/self/mountinfo. The sizes of local filesystems are asked of a helper from
// `helpers`, waiting at most `probe_timeout`; shares are never asked.
MountDrives host_drives(hostlink::HelperLauncher& helpers,
                        dosbase::Deadline probe_timeout = dosbase::mount_probe_within);
// The same of the visible mounts of a mount table read already.
MountDrives host_drives(hostlink::HelperLauncher& helpers, const std::vector<Mount>& visible,
                        dosbase::Deadline probe_timeout = dosbase::mount_probe_within);

}  // namespace voltab::host
