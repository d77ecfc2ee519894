#include "app/endings.h"

#include "app/texts.h"
#include "core/tones.h"
#include "core/wait_key.h"
#include "dos/dos_functions.h"
#include "dos/resident_service.h"
#include "report/drive_report.h"
#include "video/video.h"
#include "window/colours.h"
#include "window/window.h"

namespace voltab::app {

namespace {}  // namespace

void remove_service(core::System& sys) {
    if (!sys.service.installed) {
        return;
    }
    int16_t function = 99;
    int16_t status = 0;
    dos::service_control(sys.pc, sys.service, function, status);
}

core::Place end_program(core::System& sys, int exit_status) {
    sys.pc.regs.ax.set(dos::dos_function::terminate, uint8_t(exit_status));
    sys.pc.interrupt(dos::dos_interrupt);
    sys.exit_status = exit_status;
    return core::Place::ended;
}

core::Place confirm_exit(core::System& sys) {
    window::open_window(sys.pc, sys.windows, 6, 12, 5, 26,
                        window::make_attribute(colour::bright_white, colour::red), 1, 1, 1);
    window::put_window_title(sys.pc, sys.windows, 3, text::exit_title);
    window::print_in_window(sys.pc, sys.windows, 2, 7, text::exit_question);
    const core::Key& key = core::wait_key(sys);
    bool quit = key.key_text == "Y";
    window::close_window(sys.pc, sys.console, sys.windows);
    return quit ? core::Place::terminate_normally : core::Place::menu_reset;
}

core::Place terminate_normally(core::System& sys) {
    window::close_window(sys.pc, sys.console, sys.windows);
    video::QFILL(sys.pc, 1, 1, video::screen_rows, video::screen_columns, ' ',
                 window::make_attribute(colour::black, colour::black));
    sys.console.set_colors(colour::light_grey, colour::black);
    sys.console.clear_screen();
    sys.console.set_colors(colour::bright_white, colour::black);
    sys.console.print(text::normal_termination);
    sound(sys.pc, core::attention_tone);
    sys.console.set_colors(colour::light_grey, colour::black);
    remove_service(sys);
    return end_program(sys, exit_status_normal);
}

core::Place show_user_abort(core::System& sys) {
    sys.console.set_colors(colour::bright_white, colour::magenta);
    sys.console.locate(25, 1);
    sound(sys.pc, core::attention_tone);
    sys.console.print(text::user_abort, console::LineEnd::no);
    sys.console.set_colors(colour::bright_white, colour::black);
    core::wait_key(sys);
    return core::Place::main_screen;
}

core::Place terminate_logged(core::System& sys) {
    console::Console& con = sys.console;
    con.set_colors(colour::green, colour::black);
    con.clear_screen();
    int16_t error = 0;  // not examined: whatever the four values hold is shown
    const report::DriveSpace space = report::ask_drive_space(sys.pc, 0, error);
    con.set_colors(colour::bright_white, colour::black);
    con.move_to_column(22);
    con.print(text::logged_banner);
    con.move_to_column(22);
    con.print(text::maker_notice);
    con.set_colors(colour::green, colour::black);
    con.print("");
    con.move_to_column(22);
    con.print(text::free_space, console::LineEnd::no);
    con.print_picture(double(space.free_bytes), console::Picture::eleven, console::LineEnd::yes);
    con.move_to_column(22);
    con.print(text::total_space, console::LineEnd::no);
    con.print_picture(double(space.total_bytes), console::Picture::eleven, console::LineEnd::yes);
    for (int i = 0; i < 3; ++i) {
        con.print("");
    }
    return final_exit(sys, exit_status_normal);
}

core::Place final_exit(core::System& sys, int exit_status) {
    remove_service(sys);
    sys.console.set_colors(colour::light_grey, colour::black);
    sound(sys.pc, core::final_tone);
    return end_program(sys, exit_status);
}

}  // namespace voltab::app
