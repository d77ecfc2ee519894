#pragma once

#include "core/place.h"
#include "core/system.h"

namespace voltab::app {

// Runs once: installs the resident service, sets the fixed texts and the drive root table,
// derives the description file's path, allocates the window tables; then the main screen.
core::Place start_up(core::System& sys);

}  // namespace voltab::app
