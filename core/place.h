#pragma once

namespace voltab::core {

// Where the dispatcher goes next. Routines that "do not return" return one of these instead,
// so a long session never grows the C++ stack.
enum class Place {
    main_screen,         // draw_main_screen
    menu_reset,          // menu_reset, then the main menu's key loop
    confirm_exit,        // the exit request
    help_level_1,        // show_help_level_1
    drive_report,        // run_drive_report from its first step
    drive_report_notes,  // run_drive_report from step 3, after a drive change
    drive_key_loop,      // the drive list's key loop
    space_from_list,     // start_space_from_list (F2 in the drive list)
    space_analysis,      // analyse_drive_space
    end_space_report,    // end_space_report
    user_abort,          // show_user_abort
    external_command,    // run_external_command with System::command_line
    terminate_normally,
    terminate_logged,
    final_exit,
    ended,  // the program has ended; System::exit_status holds the status
};

}  // namespace voltab::core
