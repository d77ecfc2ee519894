#pragma once

#include "app/core/place.h"
#include "app/core/system.h"

namespace voltab::app {

// Runs one routine and returns where to go next.
Place enter(System& sys, Place place);

// Runs the program from `start` until it ends; returns its exit status.
int run(System& sys, Place start);

}  // namespace voltab::app
