#include "app/endings.h"

#include "app/core/tones.h"
#include "app/core/wait_key.h"
#include "app/texts.h"
#include "dos/dos_functions.h"
#include "dos/resident_service.h"
#include "report/drive_report.h"
#include "video/video.h"
#include "window/colours.h"
#include "window/window.h"

namespace voltab::app {

namespace {}  // namespace

void remove_service(System& sys) {
    if (!sys.service.installed) {
        return;
    }
    int16_t function = 99;
    int16_t status = 0;
    dos::service_control(sys.pc, sys.service, function, status);
}

Place end_program(System& sys, int exit_status) {
    sys.pc.regs.ax.set(dos::dos_function::terminate, uint8_t(exit_status));
    sys.pc.interrupt(dos::dos_interrupt);
    sys.exit_status = exit_status;
    return Place::ended;
}

Place confirm_exit(System& sys) {
    window::open_window(sys.pc, sys.windows, 6, 12, 5, 26,
                        window::make_attribute(colour::bright_white, colour::red), 1, 1, 1);
    window::put_window_title(sys.pc, sys.windows, 3, text::exit_title);
    window::print_in_window(sys.pc, sys.windows, 2, 7, text::exit_question);
    const Key& key = wait_key(sys);
    bool quit = key.key_text == "Y";
    window::close_window(sys.pc, sys.console, sys.windows);
    return quit ? Place::terminate_normally : Place::menu_reset;
}

Place terminate_normally(System& sys) {
    window::close_window(sys.pc, sys.console, sys.windows);
    video::QFILL(sys.pc, 1, 1, video::screen_rows, video::screen_columns, ' ',
                 window::make_attribute(colour::black, colour::black));
    sys.console.set_colors(colour::light_grey, colour::black);
    sys.console.clear_screen();
    sys.console.set_colors(colour::bright_white, colour::black);
    sys.console.print(text::normal_termination);
    sound(sys.pc, attention_tone);
    sys.console.set_colors(colour::light_grey, colour::black);
    remove_service(sys);
    return end_program(sys, exit_status_normal);
}

Place show_user_abort(System& sys) {
    sys.console.set_colors(colour::bright_white, colour::magenta);
    sys.console.locate(25, 1);
    sound(sys.pc, attention_tone);
    sys.console.print(text::user_abort, console::LineEnd::no);
    sys.console.set_colors(colour::bright_white, colour::black);
    wait_key(sys);
    return Place::main_screen;
}

Place terminate_logged(System& sys) {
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

Place final_exit(System& sys, int exit_status) {
    remove_service(sys);
    sys.console.set_colors(colour::light_grey, colour::black);
    sound(sys.pc, final_tone);
    return end_program(sys, exit_status);
}

}  // namespace voltab::app
