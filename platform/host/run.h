#pragma once

#include "platform/host/settings.h"

namespace voltab::host {

// The whole program as a process: settings, the PC with its DOS and terminal, the system's
// run, and the ending. Returns the process's exit status.
int run_program(const Environment& env);

}  // namespace voltab::host
