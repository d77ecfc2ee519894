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
// - filesystems of zero size (the size query; a mount point that is a file counts as 0).
// Network shares (nfs, cifs, smb3, sshfs and other FUSE filesystems) are real.
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "platform/doskernel/dos_kernel.h"

namespace voltab::doskernel {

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

struct MountLine {
    std::string device;  // major:minor
    std::string mount_point;
    std::string type;
};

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

std::optional<MountLine> parse_line(std::string_view line) {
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
    return MountLine{std::string(fields[2]), unescape(fields[4]), std::string(dash[1])};
}

bool is_pseudo(const MountLine& m) {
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

std::vector<DriveMapping> drives_from_mount_table(std::string_view mountinfo,
                                                  const SizeQuery& size_of) {
    std::vector<MountLine> mounts;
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
    // Only the last mount on a mount point is visible.
    std::vector<MountLine> visible;
    for (size_t i = 0; i < mounts.size(); ++i) {
        bool hidden = std::any_of(
            mounts.begin() + long(i) + 1, mounts.end(),
            [&](const MountLine& later) { return later.mount_point == mounts[i].mount_point; });
        if (!hidden) {
            visible.push_back(mounts[i]);
        }
    }

    std::vector<DriveMapping> drives;
    std::set<std::string> devices;
    auto root = std::find_if(visible.begin(), visible.end(),
                             [](const MountLine& m) { return m.mount_point == "/"; });
    if (root != visible.end()) {
        drives.push_back(DriveMapping{'C', "/"});
        devices.insert(root->device);
    }
    char letter = first_mounted_letter;
    for (const MountLine& m : visible) {
        if (letter > 'Z') {
            break;
        }
        if (m.mount_point == "/" || is_pseudo(m) || devices.contains(m.device)) {
            continue;
        }
        if (std::optional<uint64_t> size = size_of(m.mount_point); size && *size == 0) {
            continue;
        }
        devices.insert(m.device);
        drives.push_back(DriveMapping{letter++, m.mount_point});
    }
    return drives;
}

std::vector<DriveMapping> host_drives(std::chrono::milliseconds probe_timeout) {
    std::ifstream in{std::string(mountinfo_path)};
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();

    // First the mount points that need a size, then all sizes at once on threads of their
    // own, each left behind if its mount hangs.
    std::vector<std::string> asked;
    drives_from_mount_table(text, [&](const std::string& mount_point) {
        asked.push_back(mount_point);
        return std::optional<uint64_t>{};
    });
    struct Probes {
        std::mutex mutex;
        std::condition_variable done;
        std::map<std::string, uint64_t> sizes;
        size_t answered = 0;
    };
    auto probes = std::make_shared<Probes>();
    for (const std::string& mount_point : asked) {
        std::thread([probes, mount_point] {
            struct stat st {};
            struct statvfs vfs {};
            // A mount that fails to answer keeps its place: it shows as not ready.
            std::optional<uint64_t> size;
            if (::stat(mount_point.c_str(), &st) == 0) {
                if (!S_ISDIR(st.st_mode)) {
                    size = 0;
                } else if (::statvfs(mount_point.c_str(), &vfs) == 0) {
                    size = uint64_t(vfs.f_blocks) * vfs.f_frsize;
                }
            }
            std::lock_guard lock(probes->mutex);
            if (size) {
                probes->sizes[mount_point] = *size;
            }
            ++probes->answered;
            probes->done.notify_all();
        }).detach();
    }
    std::unique_lock lock(probes->mutex);
    probes->done.wait_for(lock, probe_timeout, [&] { return probes->answered == asked.size(); });
    std::map<std::string, uint64_t> sizes = probes->sizes;
    lock.unlock();
    return drives_from_mount_table(text, [&](const std::string& mount_point) {
        auto it = sizes.find(mount_point);
        return it == sizes.end() ? std::optional<uint64_t>{} : std::optional<uint64_t>{it->second};
    });
}

}  // namespace voltab::doskernel
