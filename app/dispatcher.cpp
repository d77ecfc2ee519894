#include "app/dispatcher.h"

#include "app/endings.h"
#include "app/external_command.h"
#include "app/main_menu.h"
#include "help/help.h"
#include "report/drive_report.h"

namespace voltab::app {

Place enter(System& sys, Place place) {
    switch (place) {
        case Place::main_screen:
            return draw_main_screen(sys);
        case Place::menu_reset:
            return menu_reset(sys);
        case Place::confirm_exit:
            return confirm_exit(sys);
        case Place::help_level_1:
            return help::show_help_level_1(sys);
        case Place::drive_report:
            return report::run_drive_report(sys);
        case Place::drive_report_notes:
            return report::run_drive_report_from_notes(sys);
        case Place::drive_key_loop:
            return report::drive_key_loop(sys);
        case Place::space_from_list:
            return report::start_space_from_list(sys);
        case Place::space_analysis:
            return report::analyse_drive_space(sys);
        case Place::end_space_report:
            return report::end_space_report(sys);
        case Place::user_abort:
            return show_user_abort(sys);
        case Place::external_command:
            return run_external_command(sys);
        case Place::terminate_normally:
            return terminate_normally(sys);
        case Place::terminate_logged:
            return terminate_logged(sys);
        case Place::final_exit:
            return final_exit(sys, exit_status_fatal);
        case Place::ended:
            return Place::ended;
    }
    return Place::ended;
}

int run(System& sys, Place start) {
    Place place = start;
    while (place != Place::ended) {
        place = enter(sys, place);
    }
    return sys.exit_status;
}

}  // namespace voltab::app
