#pragma once

// What the end-to-end tests know of the main screen (the banner, the title and the eight
// menu items with their colours) and of the drive report's rows.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/texts.h"
#include "platform/console/console.h"
#include "tests/e2e/pane_screen.h"
#include "tests/e2e/tmux_session.h"

namespace voltab::e2e {

inline constexpr std::string_view banner_start = " VOLTAB v3.0   ";
inline constexpr std::string_view title_text =
    "   Network Drive Utility Program for the LANtastic Network Manager   ";
inline constexpr std::array<std::string_view, 8> menu_labels{
    " Drvs  ", " Space ", " QdosN ", " Edit  ", " Net   ", " MgrNt ", " Help  ", " Abort "};
inline constexpr int banner_row = 1;
inline constexpr int banner_first_col = 14;
inline constexpr int banner_last_col = 63;
inline constexpr int title_row = 2;
inline constexpr int title_first_col = 6;
inline constexpr int title_last_col = 74;
inline constexpr int menu_first_row = 4;
inline constexpr int menu_col = 6;

// The drive report: the current drive's line, the list from row 5, the key line on row 25.
inline constexpr int current_row = 4;
inline constexpr int first_list_row = 5;
inline constexpr int key_line_row = 25;
inline constexpr std::string_view list_key_line =
    " SPACE=Menu   F1=Help   F2=Drive Space   Arrow > or ENTER=Select   F10=Exit  ";
inline constexpr std::string_view space_prompt =
    "                         Press any key to continue                           ";

inline int item_row(int item) {
    return menu_first_row + item - 1;
}

// The items (1 to 8) drawn in the highlight, yellow on magenta over the whole label.
inline std::vector<int> highlighted_items(const PaneScreen& s) {
    std::vector<int> items;
    for (int item = 1; item <= 8; ++item) {
        if (s.colours(item_row(item), menu_col, menu_col + 6, Colour::yellow, Colour::magenta)) {
            items.push_back(item);
        }
    }
    return items;
}

// The main menu is up with every label in place and exactly `item` highlighted.
inline bool menu_with_highlight(const PaneScreen& s, int item) {
    for (int i = 1; i <= 8; ++i) {
        if (!s.shows(item_row(i), menu_col, menu_labels[size_t(i - 1)])) {
            return false;
        }
    }
    return highlighted_items(s) == std::vector<int>{item};
}

inline bool banner_shown(const PaneScreen& s) {
    return s.shows(banner_row, banner_first_col, banner_start);
}

// "###,###,###" as the drive report prints a figure.
inline std::string picture(uint64_t value) {
    return console::Console::picture_text(double(value), console::Picture::eleven);
}

// The program started in `tmux` and showing its main menu, item 1 highlighted.
inline testing::AssertionResult in_main_menu(TmuxSession& tmux) {
    if (!tmux.started()) {
        return testing::AssertionFailure() << "the program did not start";
    }
    return tmux.wait_for("the main menu",
                         [](const PaneScreen& s) { return menu_with_highlight(s, 1); });
}

// Esc in the main menu, the exit question, Y: the ending; nothing (a failure added) where the
// question did not come or the program did not end.
inline std::optional<Ending> quit_from_menu(TmuxSession& tmux) {
    tmux.keys({"Escape"});
    if (testing::AssertionResult asked = tmux.wait_for_text(8, 19, "Quit (Y/N)"); !asked) {
        ADD_FAILURE() << asked.message();
        return std::nullopt;
    }
    tmux.keys({"y"});
    std::optional<Ending> ending = tmux.wait_for_ending();
    if (!ending) {
        ADD_FAILURE() << "no ending after Y";
    }
    return ending;
}

}  // namespace voltab::e2e
