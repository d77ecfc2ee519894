#pragma once

#include <cstdint>
#include <string>

#include "platform/dosbase/drive_root.h"

namespace voltab::doskernel {

// A drive letter of the table and the host directory it stands for.
struct DriveMapping {
    char letter = 'C';  // 'A'..'Z'
    dosbase::DriveRoot root;
    // On a local filesystem, whose calls cost nothing: a drive's state is asked one call after
    // the other there. Elsewhere (a share, or a directory nobody could place) its calls go
    // together, so that a slow link costs one round trip.
    bool local = false;
    // Its state reads the first entries of the root directory as well, where only that reaches
    // the server of a client that answers from its cache (rclone: the root's attributes, and
    // a space it may make up). Off where the client asks its server for the space at every
    // call (sshfs, whose listing costs three round trips to the space's one).
    bool listing = true;
    // It stands for a mount that is not mounted now (a share the drive letters file keeps its
    // letter for): the drive is not ready, and the directory beneath the mount point, which
    // holds none of the share's files, is never asked anything.
    bool unmounted = false;
    // The same letter for the same directory: what the host says of the directory aside.
    friend bool operator==(const DriveMapping& a, const DriveMapping& b) {
        return a.letter == b.letter && a.root == b.root;
    }
};

// What a mapped drive's host says of it now, for a look at the drives without the screen.
struct DriveStatus {
    char letter = 'C';
    dosbase::DriveRoot root;   // the drive's directory as the drive table gives it
    bool ready = false;        // it answered within the deadline
    uint64_t total_bytes = 0;  // its filesystem's size, where ready and it answered
    uint64_t free_bytes = 0;   // what an unprivileged user may still write
    bool space_known = false;  // total and free came within the deadline
    // Why it is not ready: it stands for a mount that is not mounted now (asked nothing); no
    // answer came within the deadline (or its call is still stuck from before); or it answered
    // with the fault `fault` (an errno).
    bool unmounted = false;
    bool answered = false;
    int fault = 0;
};

}  // namespace voltab::doskernel
