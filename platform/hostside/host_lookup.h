#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "platform/dosbase/dos_path.h"
#include "platform/dosbase/host_names.h"
#include "platform/hostlink/host_request.h"
#include "platform/hostside/host_fs.h"

namespace voltab::hostside {

struct Lookup {
    hostlink::Found found = hostlink::Found::fault;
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
Lookup lookup_host(HostFs& fs, const std::string& root, const dosbase::DosPath& path);

// The drive's own directory `root`, checked (its stat in `st`): 0, ENOENT where it is missing
// or no directory (or refused for a plain reason), else the errno of a broken drive.
int root_fault(HostFs& fs, const std::string& root, struct stat& st);
int root_fault(HostFs& fs, const std::string& root);

// A directory listing that fails for another reason than a missing or unreadable directory
// says the drive is broken (a network client that cannot list, as davfs2 answers EINVAL).
bool listing_fault(int error);

}  // namespace voltab::hostside
