#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/dosbase/timings.h"
#include "platform/doskernel/drive_mapping.h"
#include "platform/host/mount_table.h"
#include "platform/hostlink/helper_launcher.h"
#include "platform/hostlink/helper_link.h"

// The user's own VOLTAB directory, drive U: where VOLTAB_DRIVES is unset: the drive letters
// kept there and, at a first run, a notes file made there for this machine. Every call on it
// goes to a helper (a home directory may be on NFS), waited for within the drive deadline.
namespace voltab::host {

// The mount table's drives with the letters the drive letters file keeps (U: not among them),
// the mounts no letter is left for, and what the user is to be told (lines for standard error).
struct OwnDrives {
    std::vector<doskernel::DriveMapping> drives;
    std::vector<std::string> unlettered;
    std::vector<std::string> told;
};

// What a run does with the user's own directory besides reading the letters.
struct Keeping {
    // The letters file written where it is missing, new mounts added to it (the screen's run).
    bool letters = false;
    // The notes file's host path and DOS path, made at a first run: where there was no letters
    // file and the notes' directory is made now.
    std::optional<std::string> notes_host_path;
    std::string notes_dos_path;
};

// The drives of `mounts` (of the mount table whose visible mounts are `visible`) with the letters
// of the file in `directory`; where it cannot be read, or has a fault, the mount table's own
// letters, and the user is told so. Its waits on the helper do as `hooks` say meanwhile.
OwnDrives own_drives(const std::string& directory, const MountDrives& mounts,
                     const std::vector<Mount>& visible, hostlink::HelperLauncher& helpers,
                     dosbase::Deadline deadline, const Keeping& keeping,
                     const hostlink::WaitHooks& hooks = {});

// The host path in the user's own directory `directory` of a DOS path on U: (the notes file
// the path field names); nothing for a path elsewhere.
std::optional<std::string> on_own_drive(const std::string& dos_path, const std::string& directory);

}  // namespace voltab::host
