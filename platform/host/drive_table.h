#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/doskernel/dos_kernel.h"
#include "platform/host/mount_table.h"
#include "platform/host/own_directory.h"
#include "platform/host/settings.h"
#include "platform/hostlink/helper_process.h"

namespace voltab::host {

// The drives of a run, the mounts left without a letter (past Z:), and what the user is to be
// told of how the drives came (lines for standard error).
struct RunDrives {
    std::vector<doskernel::DriveMapping> drives;
    std::vector<std::string> unlettered;
    std::vector<std::string> told;
};

// The drives of a run: VOLTAB_DRIVES where it is set; else the mount table's with the letters
// the drive letters file in the user's own VOLTAB directory keeps (kept as `keeping` says),
// and U: that directory (mapped whether or not it exists yet, so that the notes file's absence
// is told as such). Each drive on a local filesystem is marked so. A wait on a helper does
// as `hooks` say meanwhile.
RunDrives drive_table(const Settings& settings, hostlink::HelperLauncher& helpers,
                      const Keeping& keeping = {}, const hostlink::WaitHooks& hooks = {});

// The kernel's options for `settings` with its drive table `table` (drive_table's, its
// letters read, never written): the drives, the deadline, the host's working directory and the
// helpers (the cwd file is the run's alone); the mounts left without a letter in `unlettered`,
// and what is to be told in `told`.
doskernel::KernelOptions kernel_options(RunDrives table, const Settings& settings,
                                        const std::string& host_cwd,
                                        std::shared_ptr<hostlink::HelperProcess> helpers,
                                        std::vector<std::string>& unlettered,
                                        std::vector<std::string>& told);

// The kernel's options for the screen: kernel_options's, with the cwd file and a notes file in
// UTF-8 read in CP437 as the program reads its text; where the path field puts the notes on U:
// (the user's own directory), the drive letters kept there (written at the first run, new
// mounts added) and the notes made at a first run.
doskernel::KernelOptions screen_kernel_options(const Settings& settings,
                                               const std::string& host_cwd,
                                               std::shared_ptr<hostlink::HelperProcess> helpers,
                                               std::vector<std::string>& unlettered,
                                               std::vector<std::string>& told);

// The line that names the mounts left without a letter; empty when there are none.
std::string unlettered_line(const std::vector<std::string>& unlettered);

}  // namespace voltab::host
