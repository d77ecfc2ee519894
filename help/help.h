#pragma once

#include "core/place.h"
#include "core/system.h"

namespace voltab::help {

// The help window of the main menu: opens over the main screen, waits for any key, closes
// and goes on to the menu reset.
core::Place show_help_level_1(core::System& sys);

// The help window of the drive list: opens over the list, waits for any key, closes and
// returns to its caller with the screen as it was.
void show_help_level_2(core::System& sys);

}  // namespace voltab::help
