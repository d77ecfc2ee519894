// The drive table from the host mount table.
//
// Which mounts are drives: the root filesystem is C:, then every other real filesystem in the
// order of /proc/self/mountinfo. Left out are
// - pseudo filesystems (proc, sysfs, cgroup, devpts and the like, see `pseudo_types`);
// - tmpfs, except at /tmp and /var/tmp: /dev/shm, /run and /run/user hold no files a user
//   keeps, while a tmpfs /tmp is where the user's scratch files live;
// - overlay and squashfs anywhere but "/" (container layers, snap images);
// - autofs triggers (touching one would mount the share behind it);
// - a mount hidden by a later mount on the same mount point;
// - a second view of a filesystem already taken (same device number: bind mounts);
// - local filesystems of zero size (the size query; a mount point that is a file counts as 0).
// U: is left free for the user's own VOLTAB directory, where the notes file is.
// Network shares (nfs, cifs, smb3, sshfs and other FUSE filesystems) are real, and are never
// asked for their size: a share that stopped answering would hold the start-up, and a share
// is a drive whatever it says of its size.
#include "platform/host/mount_table.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <string_view>
#include <unordered_set>

#include "platform/dosbase/host_names.h"
#include "platform/host/settings.h"
#include "platform/hostlink/helper_channel.h"

namespace voltab::host {

using doskernel::DriveMapping;

namespace {

constexpr std::string_view mountinfo_path = "/proc/self/mountinfo";
constexpr char first_mounted_letter = 'D';

constexpr std::array<std::string_view, 34> pseudo_types{
    "proc",       "sysfs",       "devtmpfs",        "devpts",
    "cgroup",     "cgroup2",     "mqueue",          "debugfs",
    "tracefs",    "securityfs",  "pstore",          "bpf",
    "configfs",   "fusectl",     "hugetlbfs",       "binfmt_misc",
    "efivarfs",   "nsfs",        "rpc_pipefs",      "autofs",
    "ramfs",      "selinuxfs",   "smackfs",         "apparmorfs",
    "nfsd",       "devfs",       "sockfs",          "pipefs",
    "fuse.lxcfs", "fuse.portal", "fuse.gvfsd-fuse", "rootfs",
    "none",       "zfs_snapshot"};

constexpr std::array<std::string_view, 17> network_types{
    "nfs",  "nfs4",  "cifs",      "smb3", "smbfs",  "ncpfs", "9p",   "afs",  "ceph",
    "coda", "davfs", "glusterfs", "gpfs", "lustre", "ocfs2", "gfs2", "sshfs"};

// "\040" and friends back to their bytes.
std::string unescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size()) {
            std::string_view digits = text.substr(i + 1, 3);
            if (std::all_of(digits.begin(), digits.end(),
                            [](char c) { return c >= '0' && c <= '7'; })) {
                out += char((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0'));
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::optional<Mount> parse_line(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (start < line.size()) {
        size_t end = line.find(' ', start);
        if (end == std::string_view::npos) {
            end = line.size();
        }
        if (end > start) {
            fields.push_back(line.substr(start, end - start));
        }
        start = end + 1;
    }
    auto dash = std::find(fields.begin(), fields.end(), "-");
    if (fields.size() < 6 || dash == fields.end() || dash - fields.begin() < 6 ||
        fields.end() - dash < 2) {
        return std::nullopt;
    }
    return Mount{std::string(fields[2]), unescape(fields[4]), std::string(dash[1]),
                 fields.end() - dash > 2 ? unescape(dash[2]) : std::string()};
}

bool is_pseudo(const Mount& m) {
    const std::string& t = m.type;
    if (std::find(pseudo_types.begin(), pseudo_types.end(), t) != pseudo_types.end()) {
        return true;
    }
    if (t == "tmpfs") {
        return m.mount_point != "/tmp" && m.mount_point != "/var/tmp";
    }
    if (t == "overlay" || t == "squashfs") {
        return m.mount_point != "/";
    }
    return false;
}

}  // namespace

std::vector<Mount> visible_mounts(std::string_view mountinfo) {
    std::vector<Mount> mounts;
    size_t start = 0;
    while (start < mountinfo.size()) {
        size_t end = mountinfo.find('\n', start);
        if (end == std::string_view::npos) {
            end = mountinfo.size();
        }
        if (auto m = parse_line(mountinfo.substr(start, end - start))) {
            mounts.push_back(std::move(*m));
        }
        start = end + 1;
    }
    // Only the last mount on a mount point is visible: from the end, the first of each. A
    // container host has thousands of mounts, so no mount is held against every later one.
    std::unordered_set<std::string_view> seen;
    std::vector<Mount> visible;
    for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) {
        if (seen.insert(it->mount_point).second) {
            visible.push_back(*it);
        }
    }
    std::reverse(visible.begin(), visible.end());
    return visible;
}

const Mount* mount_holding(const std::vector<Mount>& mounts, const std::string& path) {
    const Mount* best = nullptr;
    for (const Mount& m : mounts) {
        if (dosbase::path_within(path, m.mount_point) &&
            (!best || m.mount_point.size() > best->mount_point.size())) {
            best = &m;
        }
    }
    return best;
}

bool space_from_server(std::string_view type) {
    return type == "fuse.sshfs" || type == "sshfs";
}

bool is_share_type(std::string_view type) {
    return type == "fuse" || type == "fuseblk" || type.starts_with("fuse.") ||
           std::find(network_types.begin(), network_types.end(), type) != network_types.end();
}

void mark_from(DriveMapping& drive, const Mount* mount) {
    drive.local = mount && !is_share_type(mount->type);
    drive.listing = !mount || !space_from_server(mount->type);
}

MountDrives drives_of_mounts(const std::vector<Mount>& visible, const SizeQuery& size_of) {
    MountDrives out;
    std::vector<DriveMapping>& drives = out.drives;
    std::set<std::string> devices;
    auto root = std::find_if(visible.begin(), visible.end(),
                             [](const Mount& m) { return m.mount_point == "/"; });
    if (root != visible.end()) {
        mark_from(drives.emplace_back(DriveMapping{'C', "/"}), &*root);
        devices.insert(root->device);
    }
    char letter = first_mounted_letter;
    for (const Mount& m : visible) {
        if (m.mount_point == "/" || is_pseudo(m) || devices.contains(m.device)) {
            continue;
        }
        if (!is_share_type(m.type)) {
            if (std::optional<uint64_t> size = size_of(m.mount_point); size && *size == 0) {
                continue;
            }
        }
        devices.insert(m.device);
        if (letter > 'Z') {
            out.unlettered.push_back(m.mount_point);
            continue;
        }
        mark_from(drives.emplace_back(DriveMapping{letter++, m.mount_point}), &m);
        if (letter == user_drive_letter) {
            ++letter;
        }
    }
    return out;
}

MountDrives drives_of_mount_table(std::string_view mountinfo, const SizeQuery& size_of) {
    return drives_of_mounts(visible_mounts(mountinfo), size_of);
}

void mark_local_drives(std::vector<DriveMapping>& drives, const std::vector<Mount>& visible) {
    for (DriveMapping& d : drives) {
        mark_from(d, mount_holding(visible, d.root.path()));
    }
}

std::string read_mount_table() {
    // Plain reads: a stream's buffers and locale cost more than the kernel's text itself.
    std::string text;
    const int fd = ::open(std::string(mountinfo_path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return text;
    }
    char chunk[16384];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            text.append(chunk, size_t(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(fd);
    return text;
}

MountDrives host_drives(hostlink::HelperLauncher& helpers, dosbase::Deadline probe_timeout) {
    return host_drives(helpers, visible_mounts(read_mount_table()), probe_timeout);
}

MountDrives host_drives(hostlink::HelperLauncher& helpers, const std::vector<Mount>& visible,
                        dosbase::Deadline probe_timeout) {
    // First the mount points that need a size, then all sizes in one request to a helper:
    // a local filesystem that does not answer in time keeps its place and shows as not ready.
    hostlink::request::MountSizes request;
    drives_of_mounts(visible, [&](const std::string& mount_point) {
        request.mount_points.push_back(mount_point);
        return std::optional<uint64_t>{};
    });
    std::map<std::string, uint64_t> sizes;
    if (!request.mount_points.empty()) {
        hostlink::HelperChannel host(&helpers, probe_timeout,
                                     hostlink::HelperChannel::OnStuck::replace,
                                     hostlink::Launched{});
        std::optional<hostlink::SizesReply> reply = host.call(request, hostlink::WaitHooks{});
        if (reply && reply->sizes.size() == request.mount_points.size()) {
            for (size_t i = 0; i < request.mount_points.size(); ++i) {
                if (reply->sizes[i] != hostlink::unknown_size) {
                    sizes[request.mount_points[i]] = reply->sizes[i];
                }
            }
        }
    }
    return drives_of_mounts(visible, [&](const std::string& mount_point) {
        auto it = sizes.find(mount_point);
        return it == sizes.end() ? std::optional<uint64_t>{} : std::optional<uint64_t>{it->second};
    });
}

}  // namespace voltab::host
