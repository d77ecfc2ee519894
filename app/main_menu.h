#pragma once

#include "core/place.h"
#include "core/system.h"

namespace voltab::app {

// A menu item: its 2-character hot part (a blank and the hot letter) and 5-character rest.
struct MenuItem {
    const char* hot;
    const char* rest;
    char letter;
};

inline constexpr int menu_items = 8;
// Items 1..8; entry 0 unused.
extern const MenuItem menu_table[menu_items + 1];

core::Place draw_main_screen(core::System& sys);
// Redraws the eight items with item 1 highlighted and runs the menu's key loop until an
// action is chosen; returns where that action goes.
core::Place menu_reset(core::System& sys);

void draw_menu_normal(core::System& sys);
void draw_item_normal(core::System& sys, int n);
void draw_item_highlighted(core::System& sys, int n);

// The menu's key loop from its current highlight.
core::Place menu_key_loop(core::System& sys);
// Where item n's action goes (sets space_request or the command line as the item needs).
core::Place menu_action(core::System& sys, int n);

}  // namespace voltab::app
