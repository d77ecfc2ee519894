#pragma once

#include "platform/host/settings.h"
#include "platform/hostlink/helper_process.h"

namespace voltab::host {

// The whole program as a process: settings, the PC with its DOS and terminal, the system's
// run, and the ending, with its helper processes from a spawner started as `spawner` says.
// Returns the process's exit status.
int run_program(const Environment& env, const hostlink::SpawnerEntry& spawner);

}  // namespace voltab::host
