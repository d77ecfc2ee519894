#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/system.h"
#include "platform/console/console.h"
#include "platform/doskernel/dos_kernel.h"
#include "platform/host/drive_table.h"
#include "platform/host/settings.h"
#include "platform/hostlink/helper_process.h"
#include "platform/pc/clock.h"
#include "platform/pc/pc.h"

namespace voltab::host {

// Where the notes file is and whether it opens.
struct NotesPlace {
    std::string dos_path;                  // from the path field
    std::optional<std::string> host_path;  // nothing: its drive is not mapped
    uint16_t error = 0;                    // DOS's error opening or reading it; 0: read
    int fault = 0;                         // the drive fault (errno) behind an error 83
};

// Where the notes file `dos_path` is on the host and how reading it went (`error`): a drive
// that faulted is asked nothing more (its path as the table spells it), so that saying so
// costs no second deadline.
NotesPlace notes_place(doskernel::DosKernel& kernel, const std::string& dos_path, uint16_t error);

// The PC and its DOS kernel without a screen, for what the command line asks of the drives:
// every host call goes through the kernel's helpers, as in a run, so a dead share costs at
// most a deadline.
class ScreenlessDos {
  public:
    // Its drives the drive table of `settings` (drive_table's).
    ScreenlessDos(const Settings& settings, const std::string& host_cwd,
                  std::shared_ptr<hostlink::HelperProcess> helpers);
    // Its drives `table`, made already (a watch's, as the mount table changes).
    ScreenlessDos(const Settings& settings, const std::string& host_cwd,
                  std::shared_ptr<hostlink::HelperProcess> helpers, RunDrives table);
    ScreenlessDos(const ScreenlessDos&) = delete;
    ScreenlessDos& operator=(const ScreenlessDos&) = delete;

    doskernel::DosKernel& kernel() { return kernel_; }
    // What a wait on a drive watches besides the drive (a signal that ends the program: it
    // throws out of the wait); none by default.
    void set_attention(pc::Attention* attention) { pc_.set_attention(attention); }
    // The mounts the drive table had no letter for (past Z:).
    const std::vector<std::string>& unlettered() const { return unlettered_; }
    // What the user is to be told of how the drives came (a drive letters file that cannot
    // be read, say).
    const std::vector<std::string>& told() const { return told_; }
    // Reads the notes file through DOS, as the drive report does.
    NotesPlace read_notes();
    // The notes of the last read_notes: entry k (1..26) of drive k; empty when it failed.
    const core::DriveTable& notes() const { return sys_.report.drive_notes; }

  private:
    std::vector<std::string> unlettered_;  // before the kernel, which fills them in
    std::vector<std::string> told_;
    pc::HostClock clock_;
    pc::Pc pc_;
    console::Console console_;
    doskernel::DosKernel kernel_;
    core::System sys_;
};

}  // namespace voltab::host
