/*
 * Asks ncurses' terminfo about a terminal description and turns the answers into strings, colour
 * abilities and key sequences. All functions but entry_colours_of read whichever description is
 * current, so one must be loaded before they are called; entry_colours_of loads its own and frees
 * it again. A capability that is absent (null) or not a string one (the pointer -1) comes out as
 * an empty string.
 */
#include "platform/terminal/terminfo_strings.h"

#include <curses.h>
#include <term.h>

namespace voltab::terminal {

namespace {

constexpr uint8_t probe_bright_colour = 9;  // light red among the sixteen
constexpr int probe_xterm_colour = 196;     // pure red of xterm's cube

}  // namespace

const char* cursor_address_capability() {
    static const char none[] = "";
    char* value = tigetstr("cup");
    return value == nullptr || value == reinterpret_cast<char*>(-1) ? none : value;
}

std::string capability(const char* name) {
    char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) {
        return {};
    }
    return value;
}

std::string expanded(const char* name, int value) {
    char* format = tigetstr(name);
    if (format == nullptr || format == reinterpret_cast<char*>(-1)) {
        return {};
    }
    const char* out = tiparm(format, value);
    return out ? out : "";
}

EntryColours loaded_entry_colours() {
    EntryColours c;
    c.colours = tigetnum("colors");
    c.pairs = tigetnum("pairs");
    c.rgb = sets_rgb_colour(expanded("setaf", int(cga_rgb[6])));
    auto indexed = [](int colour) {
        std::string sgr = expanded("setaf", colour);
        return !sgr.empty() && !sets_rgb_colour(sgr);
    };
    // The colour count alone is not enough: setaf must also expand to something other than an RGB
    // form, in which 9 would be a near black instead of light red.
    c.bright_indexed = c.colours >= 16 && indexed(probe_bright_colour);
    c.xterm_indexed = c.colours >= 256 && indexed(probe_xterm_colour);
    return c;
}

std::optional<EntryColours> entry_colours_of(const std::string& name, int fd) {
    int found = 0;
    if (setupterm(name.c_str(), fd, &found) != OK) {
        return std::nullopt;
    }
    EntryColours c = loaded_entry_colours();
    // setupterm made this description the current one, and the one before it is not put back here.
    del_curterm(cur_term);
    return c;
}

std::vector<KeySequence> loaded_key_sequences(std::string_view term) {
    std::vector<KeySequence> out;
    for (const TerminfoKey& key : terminfo_key_names(term)) {
        std::string bytes = capability(key.capability.c_str());
        if (!bytes.empty()) {
            out.push_back(KeySequence{bytes, key.event});
        }
    }
    return out;
}

}  // namespace voltab::terminal
