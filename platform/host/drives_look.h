#pragma once

#include <memory>
#include <optional>

#include "platform/host/screenless_dos.h"
#include "platform/host/settings.h"
#include "platform/hostlink/helper_process.h"

namespace voltab::host {

// One look at the drives from the command line (--list, --check): the settings, and a PC
// without a screen over their drives whose helper process is forked here.
struct DrivesLook {
    Settings settings;
    std::unique_ptr<ScreenlessDos> dos;
    std::shared_ptr<hostlink::HelperProcess> helpers;  // the ones dos's kernel calls through
};

// The look, with what the drive table told said on standard error; nothing where the settings
// are wrong or no helper process could be started, said on standard error, and `status` then
// the exit status.
std::optional<DrivesLook> look_at_drives(const Environment& env,
                                         const hostlink::SpawnerEntry& spawner, int& status);

// The end of the program once the look has answered: its helper processes killed, then the
// program ended with `status` at once, the system closing its sockets and freeing its memory
// (taking the PC and the kernel apart first would cost more than the answer itself).
[[noreturn]] void end_look(DrivesLook& look, int status);

}  // namespace voltab::host
