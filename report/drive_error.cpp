#include "report/drive_report.h"
#include "report/report_texts.h"
#include "window/colours.h"

namespace voltab::report {

namespace {
constexpr int error_not_ready = 2;
constexpr int error_general_failure = 12;
constexpr int error_invalid_drive = 256 + 15;
constexpr int error_foreground = colour::light_red;
}  // namespace

DriveErrorOutcome handle_drive_error(core::System& sys, int error) {
    if (error == error_not_ready || error == error_general_failure ||
        error == error_invalid_drive) {
        return DriveErrorOutcome::go_on;
    }
    sys.pc.timer().beep();
    sys.console.set_colors(error_foreground, colour::black);
    sys.console.print(text::error_word, console::LineEnd::no);
    sys.console.print_number(error);
    sys.console.print(text::error_tail);
    return DriveErrorOutcome::fatal;
}

}  // namespace voltab::report
