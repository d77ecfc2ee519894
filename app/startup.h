#pragma once

#include "app/core/place.h"
#include "app/core/system.h"

namespace voltab::app {

// Runs once: installs the resident service, sets the fixed texts and the drive root table,
// derives the description file's path, allocates the window tables; then the main screen.
Place start_up(System& sys);

}  // namespace voltab::app
