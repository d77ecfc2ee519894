#include "app/dispatcher.h"

#include "app/endings.h"
#include "app/external_command.h"
#include "app/main_menu.h"
#include "help/help.h"
#include "report/drive_report.h"

namespace voltab::app {

core::Place enter(core::System& sys, core::Place place) {
    switch (place) {
        case core::Place::main_screen:
            return draw_main_screen(sys);
        case core::Place::menu_reset:
            return menu_reset(sys);
        case core::Place::confirm_exit:
            return confirm_exit(sys);
        case core::Place::help_level_1:
            return help::show_help_level_1(sys);
        case core::Place::drive_report:
            return report::run_drive_report(sys);
        case core::Place::drive_report_notes:
            return report::run_drive_report_from_notes(sys);
        case core::Place::drive_key_loop:
            return report::drive_key_loop(sys);
        case core::Place::space_from_list:
            return report::start_space_from_list(sys);
        case core::Place::space_analysis:
            return report::analyse_drive_space(sys);
        case core::Place::end_space_report:
            return report::end_space_report(sys);
        case core::Place::user_abort:
            return show_user_abort(sys);
        case core::Place::external_command:
            return run_external_command(sys);
        case core::Place::terminate_normally:
            return terminate_normally(sys);
        case core::Place::terminate_logged:
            return terminate_logged(sys);
        case core::Place::final_exit:
            return final_exit(sys, exit_status_fatal);
        case core::Place::ended:
            return core::Place::ended;
    }
    return core::Place::ended;
}

int run(core::System& sys, core::Place start) {
    core::Place place = start;
    while (place != core::Place::ended) {
        place = enter(sys, place);
    }
    return sys.exit_status;
}

}  // namespace voltab::app
