#pragma once

#include "core/place.h"
#include "core/system.h"

namespace voltab::app {

// Runs one routine and returns where to go next.
core::Place enter(core::System& sys, core::Place place);

// Runs the program from `start` until it ends; returns its exit status.
int run(core::System& sys, core::Place start);

}  // namespace voltab::app
