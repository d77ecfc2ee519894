#pragma once

#include <optional>
#include <string>

#include "core/place.h"
#include "core/system.h"

namespace voltab::app {

// Runs sys.command_line through the command interpreter named by COMSPEC, then redraws the
// main screen.
core::Place run_external_command(core::System& sys);

// The value of a variable in the program's DOS environment (the segment at PSP:2Ch).
std::optional<std::string> dos_environment_value(core::System& sys, std::string_view name);

}  // namespace voltab::app
