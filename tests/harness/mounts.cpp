#include "tests/harness/mounts.h"

#include <sys/mount.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "platform/host/mount_table.h"
#include "tests/harness/proc_state.h"

namespace voltab::harness {
namespace {

constexpr const char* mountinfo_path = "/proc/self/mountinfo";

// A path as the mount table writes it: blanks, tabs, newlines and backslashes as octal escapes.
std::string escaped(std::string_view path) {
    std::string out;
    for (char c : path) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
            char octal[5];
            std::snprintf(octal, sizeof octal, "\\%03o", unsigned(static_cast<unsigned char>(c)));
            out += octal;
        } else {
            out += c;
        }
    }
    return out;
}

struct Mounts {
    std::vector<std::string> shares;
    std::vector<std::string> local;
};

// The mounts of `mountinfo` as the program reads them: shares, which it never asks anything,
// and local filesystems, which it would ask their size. These are left out of the drive list
// here, so that the program's letters go to the shares alone.
Mounts read_mounts(std::string_view mountinfo) {
    Mounts m;
    auto drives = host::drives_of_mount_table(mountinfo, [&](const std::string& point) {
                      m.local.push_back(point);
                      return std::optional<uint64_t>(0);
                  }).drives;
    for (const auto& drive : drives) {
        if (drive.root.path() != "/") {
            m.shares.push_back(drive.root.path());
        }
    }
    return m;
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

bool mounted(const std::filesystem::path& point) {
    std::optional<std::string> table = read_text_file(mountinfo_path);
    if (!table) {
        return false;
    }
    // Only the lines that name the place, so that no other mount takes a letter before it.
    const std::string field = " " + escaped(point.string()) + " ";
    std::string lines;
    size_t start = 0;
    while (start < table->size()) {
        size_t end = table->find('\n', start);
        if (end == std::string::npos) {
            end = table->size();
        }
        std::string_view line(table->data() + start, end - start);
        if (line.find(field) != std::string_view::npos) {
            lines.append(line);
            lines += '\n';
        }
        start = end + 1;
    }
    const Mounts m = read_mounts(lines);
    return contains(m.shares, point.string()) || contains(m.local, point.string());
}

std::vector<std::string> share_mount_points(std::string_view mountinfo) {
    return read_mounts(mountinfo).shares;
}

bool detach_shares_but(const std::vector<std::string>& keep) {
    bool all = true;
    // Round after round: the program's letters may not reach them all at once, and a share
    // taken away may show one it hid.
    for (;;) {
        std::optional<std::string> table = read_text_file(mountinfo_path);
        if (!table) {
            return false;
        }
        bool detached = false;
        for (const std::string& point : share_mount_points(*table)) {
            if (contains(keep, point)) {
                continue;
            }
            if (::umount2(point.c_str(), MNT_DETACH) == 0) {
                detached = true;
            } else {
                all = false;
            }
        }
        if (!detached) {
            return all;
        }
    }
}

}  // namespace voltab::harness
