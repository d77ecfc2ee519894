#include "help/help.h"

#include <span>

#include "core/wait_key.h"
#include "help/help_texts.h"
#include "window/window.h"

namespace voltab::help {

namespace {
constexpr int16_t frame_style = window::frame_single;
constexpr int16_t shadow_side = window::shadow_left;
constexpr int16_t explode = 1;

// Opens the window with its title, lines and prompt, waits for a key and closes it again.
void show_help_window(core::System& sys, const HelpGeometry& geometry, std::string_view title,
                      std::span<const HelpLine> lines, int16_t prompt_row) {
    window::open_window(sys.pc, sys.windows, geometry.top, geometry.left, geometry.height,
                        geometry.width, window::make_attribute(help_foreground, help_background),
                        frame_style, shadow_side, explode);
    window::put_window_title(sys.pc, sys.windows, window::title_top_centre, title);
    for (const HelpLine& line : lines) {
        window::print_in_window(sys.pc, sys.windows, line.row_offset, help_column_offset,
                                line.text);
    }
    window::print_in_window(sys.pc, sys.windows, prompt_row, help_column_offset, help_prompt);
    core::wait_key(sys);
    window::close_window(sys.pc, sys.console, sys.windows);
}
}  // namespace

core::Place show_help_level_1(core::System& sys) {
    show_help_window(sys, level_1_window, level_1_title, level_1_lines, level_1_prompt_row);
    return core::Place::menu_reset;
}

void show_help_level_2(core::System& sys) {
    show_help_window(sys, level_2_window, level_2_title, level_2_lines, level_2_prompt_row);
}

}  // namespace voltab::help
