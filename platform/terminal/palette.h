#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace voltab::terminal {

// VOLTAB_PALETTE: `cga` shows the CGA's own colours wherever the terminal can show them
// (exactly with direct colour, else the nearest of its 256 colours, else its sixteen);
// `terminal` maps them onto the terminal's sixteen colours, in whatever theme it has.
enum class Palette { cga, terminal };

// How colours are given to the terminal.
enum class ColorMode {
    monochrome,  // none: attributes only
    eight,       // ANSI 0-7, bright foregrounds as bold
    sixteen,     // ANSI 0-15
    indexed,     // xterm's 256 colours, of which 16-255 are fixed RGB values
    direct,      // 24-bit RGB
};

// Whether `mode` shows the CGA's own colours rather than the terminal's theme.
inline bool shows_cga_colours(ColorMode mode) {
    return mode == ColorMode::indexed || mode == ColorMode::direct;
}

using Rgb = uint32_t;  // 0xRRGGBB

// The CGA's sixteen colours; the MDA's greys are among them (7 normal, 15 intense, 0 black).
inline constexpr std::array<Rgb, 16> cga_rgb = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// CGA colour 0-15 to the terminal's colour number (CGA 1 blue, 4 red, 6 brown/yellow).
uint8_t cga_to_ansi(uint8_t cga);

// The RGB value of xterm colour 16-255 (the 6 x 6 x 6 cube, then the grey ramp).
Rgb xterm_colour_rgb(uint8_t index);
// The nearest to `rgb` of xterm's colours 16-255: 0-15 are the theme's, the rest are fixed.
uint8_t nearest_xterm_colour(Rgb rgb);

// The number the terminal is given for CGA colour `cga` in `mode`: an ANSI number, an xterm
// colour or the RGB value itself.
int terminal_colour(uint8_t cga, ColorMode mode);

// `rgb` with every channel at 0 raised to 1. Direct-colour terminal descriptions keep the
// lowest colour numbers (below 8, 16 or 256) for the terminal's own palette, and would show
// black (0) or the CGA's blue (0xAA) from the theme; raised, they stay RGB and look the same.
inline Rgb without_zero_channels(Rgb rgb) {
    Rgb out = rgb;
    for (int shift : {0, 8, 16}) {
        if (((rgb >> shift) & 0xFF) == 0) {
            out |= Rgb(1) << shift;
        }
    }
    return out;
}

// Whether an SGR sequence sets a 24-bit colour (38;2;R;G;B or 38:2[:]:R:G:B, or 48 alike).
bool sets_rgb_colour(std::string_view sgr);

// `bytes` (a frame on its way to the terminal) with every SGR colour in the colon form
// (38:2::R:G:B, 38:2:R:G:B, 38:5:N, and 48 or 58 alike) in the semicolon form instead
// (38;2;R;G;B, 38;5;N), which every truecolor terminal reads; some (qterminal) misread the
// colon form that direct-colour terminal descriptions give. Everything else is left as it is.
std::string rgb_in_semicolon_form(std::string_view bytes);

// The SGR parameters that give CGA colour `cga` as foreground or background, for text written
// to the terminal without ncurses.
std::string sgr_colour(uint8_t cga, bool background, ColorMode mode);

// The colour pairs the screen needs: 1 + bg x (8 or 16) + fg.
int pairs_needed(ColorMode mode);

// What a terminal description offers for colour.
struct EntryColours {
    int colours = 0;
    int pairs = 0;
    bool rgb = false;             // colour numbers are 24-bit RGB values
    bool bright_indexed = false;  // 8-15 are the terminal's bright colours
    bool xterm_indexed = false;   // 16-255 are xterm's 256 colours
};

// The colours of a terminal description by its name; nothing when there is no such entry.
using EntryLookup = std::function<std::optional<EntryColours>(const std::string& name)>;

// The terminal description the screen is drawn with, and its colour mode.
struct ColourChoice {
    std::string term;
    ColorMode mode = ColorMode::monochrome;
    friend bool operator==(const ColourChoice&, const ColourChoice&) = default;
};

// For `term` (the user's $TERM) and $COLORTERM: with the cga palette its own entry where that
// has direct colour; else, where COLORTERM says truecolor or 24bit, the direct-colour entry
// of its family (xterm-256color: xterm-direct) where terminfo has one; else its 256 colours,
// else its sixteen. The terminal palette always takes the sixteen (eight) colours.
ColourChoice choose_colours(Palette palette, const std::string& term, std::string_view colorterm,
                            const EntryLookup& lookup);

}  // namespace voltab::terminal
