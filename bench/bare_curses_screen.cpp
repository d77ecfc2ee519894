// A reference for the process benchmark: the least an ncurses program does before its first
// screen (the locale, newterm, raw mode, colours, 80 x 25 cells drawn and sent), linked with
// ncurses as voltab is. It shows what any full-screen program of this kind spends on starting.
// Built as bare_curses_screen_cxx (BARE_WITH_CXX_RUNTIME) its last line is a std::string, so
// that it loads the C++ runtime too, as voltab does; plain, it needs none. Ends at the first key.
#include <curses.h>

#include <clocale>
#include <cstdio>
#ifdef BARE_WITH_CXX_RUNTIME
#include <string>
#endif

int main() {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    SCREEN* screen = newterm(nullptr, stdout, stdin);
    if (!screen) {
        std::fprintf(stderr, "bare_curses_screen: no terminal\n");
        return 1;
    }
    set_term(screen);
    raw();
    noecho();
    curs_set(0);
    start_color();
    for (short pair = 1; pair < 64; ++pair) {
        init_pair(pair, short(pair % 8), short(pair / 8));
    }
    for (int row = 0; row < 24; ++row) {
        attrset(COLOR_PAIR(row % 63 + 1));
        mvprintw(row, 0, " %c:   %-68s ", 'A' + row, "a line of the kind a drive list shows");
    }
    attrset(A_NORMAL);
#ifdef BARE_WITH_CXX_RUNTIME
    const std::string last = std::string("Bare screen") + " complete" + std::string(1, ' ');
    mvprintw(24, 24, "%s", last.c_str());
#else
    mvprintw(24, 24, "Bare screen complete");
#endif
    refresh();
    getch();
    endwin();
    return 0;
}
