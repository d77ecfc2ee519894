#pragma once

#include "app/core/place.h"
#include "app/core/system.h"

namespace voltab::app {

inline constexpr int exit_status_normal = 0;
inline constexpr int exit_status_fatal = 1;

Place confirm_exit(System& sys);
Place terminate_normally(System& sys);
Place show_user_abort(System& sys);
Place terminate_logged(System& sys);
// Removes the service, sets light grey, sounds 5000 Hz and ends with `exit_status`.
Place final_exit(System& sys, int exit_status);

// Removes the resident service (function 99) if it is installed.
void remove_service(System& sys);
// DOS function 4Ch: the program returns to DOS with `exit_status`.
Place end_program(System& sys, int exit_status);

}  // namespace voltab::app
