#pragma once

#include "platform/hostlink/helper_process.h"

namespace voltab::host {

// The program as its command line asks: the screen, --help, --version, --list, --check,
// --watch. `helpers` is how
// its spawner of helper processes starts (the entry's, which links the helpers' side). Returns
// the exit status.
int program_main(int argc, char** argv, const hostlink::SpawnerEntry& helpers);

}  // namespace voltab::host
