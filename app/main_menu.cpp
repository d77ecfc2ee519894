#include "app/main_menu.h"

#include "app/texts.h"
#include "core/tones.h"
#include "core/wait_key.h"
#include "video/video.h"
#include "window/colours.h"
#include "window/window.h"

namespace voltab::app {

namespace {

constexpr int hot_fg = colour::light_cyan;
constexpr int rest_fg = colour::yellow;
constexpr int item_bg = colour::blue;
constexpr int highlight_fg = colour::yellow;
constexpr int highlight_bg = colour::magenta;
constexpr int first_item_row = 4;
constexpr int item_column = 6;

constexpr int key_esc = 27;
constexpr int key_f1 = 59;
constexpr int key_enter = 13;
constexpr int key_right = 77;
constexpr int key_down = 80;
constexpr int key_up = 72;
constexpr int key_pgup = 73;
constexpr int key_pgdn = 81;

int new_item_for(const core::Key& key, int item) {
    if (!key.key_is_extended) {
        return 0;
    }
    switch (key.key_code) {
        case key_down:
            return item == menu_items ? 1 : item + 1;
        case key_up:
            return item == 1 ? menu_items : item - 1;
        case key_pgup:
            return item == 1 ? menu_items : 1;
        case key_pgdn:
            return item == menu_items ? 1 : menu_items;
        default:
            return 0;
    }
}

int hot_letter_item(const core::Key& key) {
    if (key.key_text.size() != 1) {
        return 0;
    }
    for (int n = 1; n <= menu_items; ++n) {
        if (key.key_text[0] == menu_table[n].letter) {
            return n;
        }
    }
    return 0;
}

}  // namespace

const MenuItem menu_table[menu_items + 1] = {
    {"", "", 0},          {" D", "rvs  ", 'D'}, {" S", "pace ", 'S'},
    {" Q", "dosN ", 'Q'}, {" E", "dit  ", 'E'}, {" N", "et   ", 'N'},
    {" M", "grNt ", 'M'}, {" H", "elp  ", 'H'}, {" A", "bort ", 'A'},
};

core::Place draw_main_screen(core::System& sys) {
    sys.console.clear_screen();
    sys.space_request = false;
    video::QFILL(sys.pc, 1, 1, video::screen_rows, video::screen_columns, ' ',
                 window::make_attribute(colour::light_grey, colour::black));
    // The screen is clear, so the windows of earlier main screens need nothing restored:
    // forgetting them keeps the stack and the save buffer within their bounds for good.
    window::reset_windows(sys.windows);
    window::open_window(sys.pc, sys.windows, 1, 1, 3, 78,
                        window::make_attribute(colour::bright_white, colour::blue), 1, 1, 1);
    window::put_window_title(sys.pc, sys.windows, 2, text::banner);
    sys.console.locate(2, 6);
    sys.console.set_colors(colour::bright_white, colour::blue);
    sys.console.print(text::title);
    sys.console.set_colors(colour::light_grey, colour::black);
    window::open_window(sys.pc, sys.windows, 3, 4, 10, 13,
                        window::make_attribute(colour::bright_white, colour::blue), 1, 1, 1);
    return core::Place::menu_reset;
}

void draw_item_normal(core::System& sys, int n) {
    sys.console.locate(n + first_item_row - 1, item_column);
    sys.console.set_colors(hot_fg, item_bg);
    sys.console.print(menu_table[n].hot, console::LineEnd::no);
    sys.console.set_colors(rest_fg, item_bg);
    sys.console.print(menu_table[n].rest);
}

void draw_item_highlighted(core::System& sys, int n) {
    sys.console.locate(n + first_item_row - 1, item_column);
    sys.console.set_colors(highlight_fg, highlight_bg);
    sys.console.print(std::string(menu_table[n].hot) + menu_table[n].rest);
}

void draw_menu_normal(core::System& sys) {
    for (int n = 1; n <= menu_items; ++n) {
        draw_item_normal(sys, n);
    }
}

core::Place menu_reset(core::System& sys) {
    draw_menu_normal(sys);
    draw_item_highlighted(sys, 1);
    sys.menu_item = 1;
    return menu_key_loop(sys);
}

core::Place menu_action(core::System& sys, int n) {
    switch (n) {
        case 1:
            return core::Place::drive_report;
        case 2:
            sys.space_request = true;
            return core::Place::drive_report;
        case 3:
            sys.command_line = "QDNET";
            return core::Place::external_command;
        case 4:
            sys.command_line = "ED " + sys.data.data_file_path;
            return core::Place::external_command;
        case 5:
            sys.command_line = "NET";
            return core::Place::external_command;
        case 6:
            sys.command_line = "NET_MGR";
            return core::Place::external_command;
        case 7:
            return core::Place::help_level_1;
        default:
            return core::Place::confirm_exit;
    }
}

core::Place menu_key_loop(core::System& sys) {
    for (;;) {
        const core::Key& key = core::wait_key(sys);
        if (key.key_code == key_esc) {
            draw_menu_normal(sys);
            draw_item_highlighted(sys, 8);
            return core::Place::confirm_exit;
        }
        if (key.key_code == key_f1) {
            draw_menu_normal(sys);
            draw_item_highlighted(sys, 7);
            return core::Place::help_level_1;
        }
        if (int item = new_item_for(key, sys.menu_item)) {
            draw_item_normal(sys, sys.menu_item);
            draw_item_highlighted(sys, item);
            sys.menu_item = item;
            continue;
        }
        if (int item = hot_letter_item(key)) {
            draw_menu_normal(sys);
            draw_item_highlighted(sys, item);
            return menu_action(sys, item);
        }
        if (key.key_code == key_enter || key.key_code == key_right) {
            return menu_action(sys, sys.menu_item);
        }
        sound(sys.pc, core::no_meaning_tone);
        return core::Place::menu_reset;
    }
}

}  // namespace voltab::app
