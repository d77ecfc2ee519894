#pragma once

#include "core/place.h"
#include "core/system.h"

namespace voltab::app {

inline constexpr int exit_status_normal = 0;
inline constexpr int exit_status_fatal = 1;

core::Place confirm_exit(core::System& sys);
core::Place terminate_normally(core::System& sys);
core::Place show_user_abort(core::System& sys);
core::Place terminate_logged(core::System& sys);
// Removes the service, sets light grey, sounds 5000 Hz and ends with `exit_status`.
core::Place final_exit(core::System& sys, int exit_status);

// Removes the resident service (function 99) if it is installed.
void remove_service(core::System& sys);
// DOS function 4Ch: the program returns to DOS with `exit_status`.
core::Place end_program(core::System& sys, int exit_status);

}  // namespace voltab::app
