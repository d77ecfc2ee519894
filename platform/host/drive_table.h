#pragma once

#include <vector>

#include "platform/doskernel/dos_kernel.h"
#include "platform/doskernel/helper_process.h"
#include "platform/host/settings.h"

namespace voltab::host {

// The drives of a run: VOLTAB_DRIVES where it is set; else the mount table's, with U: the
// user's own VOLTAB directory (mapped whether or not it exists yet, so that the notes file's
// absence is told as such).
std::vector<doskernel::DriveMapping> drive_table(const Settings& settings,
                                                 doskernel::HelperLauncher& helpers);

}  // namespace voltab::host
