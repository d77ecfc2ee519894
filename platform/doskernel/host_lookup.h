#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "platform/doskernel/dos_path.h"
#include "platform/doskernel/host_fs.h"
#include "platform/doskernel/host_request.h"

namespace voltab::doskernel {

struct Lookup {
    Found found = Found::fault;
    int error = 0;              // the errno of a fault
    std::string host_path;      // yes: the entry; otherwise the last directory found on the way
    size_t matched = 0;         // components found before the lookup stopped
    bool leaves_drive = false;  // no_path: a symbolic link there leads out of the drive
    struct stat st {};          // yes: the entry (symbolic links followed)
};

// A DOS path on its drive's host directory `root`. Each component is the host entry of that
// exact spelling if there is one, else the first (in byte order) whose name matches ignoring
// case. A symbolic link is followed only while it stays inside the root; one that leads out
// counts as a path that is not there (no_path). A root that is missing or not a directory is a
// fault (ENOENT), as are the errors of a broken drive.
Lookup lookup_host(HostFs& fs, const std::string& root, const DosPath& path);

// A directory listing that fails for another reason than a missing or unreadable directory
// says the drive is broken (a network client that cannot list, as davfs2 answers EINVAL).
bool listing_fault(int error);

// `path` lies in `root` or is it (both absolute and free of "." and "..").
bool path_within(const std::string& path, const std::string& root);
std::string join_host(const std::string& directory, const std::string& name);

}  // namespace voltab::doskernel
