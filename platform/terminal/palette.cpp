#include "platform/terminal/palette.h"

#include <vector>

namespace voltab::terminal {

namespace {

constexpr std::array<uint8_t, 8> cga_order = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr int first_fixed_xterm_colour = 16;
constexpr int first_xterm_grey = 232;
constexpr std::array<uint8_t, 6> xterm_cube_levels = {0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};
constexpr int xterm_grey_base = 0x08;
constexpr int xterm_grey_step = 10;

constexpr int eight_pairs = 8 * 8;
constexpr int sixteen_pairs = 1 + 8 * 16;
constexpr int direct_colours = 1 << 24;
constexpr int indexed_colours = 256;

constexpr Rgb rgb_of(int r, int g, int b) {
    return Rgb(r) << 16 | Rgb(g) << 8 | Rgb(b);
}

constexpr Rgb xterm_rgb(int index) {
    if (index >= first_xterm_grey) {
        int level = xterm_grey_base + xterm_grey_step * (index - first_xterm_grey);
        return rgb_of(level, level, level);
    }
    int cube = index - first_fixed_xterm_colour;
    return rgb_of(xterm_cube_levels[size_t(cube / 36)], xterm_cube_levels[size_t(cube / 6 % 6)],
                  xterm_cube_levels[size_t(cube % 6)]);
}

constexpr int channel(Rgb rgb, int shift) {
    return int((rgb >> shift) & 0xFF);
}

constexpr int distance(Rgb a, Rgb b) {
    int total = 0;
    for (int shift : {0, 8, 16}) {
        int d = channel(a, shift) - channel(b, shift);
        total += d * d;
    }
    return total;
}

constexpr uint8_t nearest_of_fixed(Rgb rgb) {
    int best = first_fixed_xterm_colour;
    for (int i = first_fixed_xterm_colour; i < indexed_colours; ++i) {
        if (distance(xterm_rgb(i), rgb) < distance(xterm_rgb(best), rgb)) {
            best = i;
        }
    }
    return uint8_t(best);
}

constexpr std::array<uint8_t, 16> cga_in_xterm_colours = [] {
    std::array<uint8_t, 16> out{};
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = nearest_of_fixed(cga_rgb[i]);
    }
    return out;
}();

std::optional<ColorMode> sixteen_or_eight(const EntryColours& c) {
    if (c.bright_indexed && c.colours >= 16 && c.pairs >= sixteen_pairs) {
        return ColorMode::sixteen;
    }
    if (c.colours >= 8 && c.pairs >= eight_pairs) {
        return ColorMode::eight;
    }
    return std::nullopt;
}

bool has_direct_colour(const EntryColours& c) {
    return c.rgb && c.colours >= direct_colours && c.pairs >= sixteen_pairs;
}

bool truecolor_announced(std::string_view colorterm) {
    return colorterm == "truecolor" || colorterm == "24bit";
}

}  // namespace

uint8_t cga_to_ansi(uint8_t cga) {
    return uint8_t(cga_order[cga & 7] | (cga & 8));
}

Rgb xterm_colour_rgb(uint8_t index) {
    return index < first_fixed_xterm_colour ? 0 : xterm_rgb(index);
}

uint8_t nearest_xterm_colour(Rgb rgb) {
    return nearest_of_fixed(rgb);
}

int terminal_colour(uint8_t cga, ColorMode mode) {
    cga &= 0x0F;
    switch (mode) {
        case ColorMode::direct:
            return int(cga_rgb[cga]);
        case ColorMode::indexed:
            return cga_in_xterm_colours[cga];
        case ColorMode::eight:
            return cga_to_ansi(cga & 7);
        case ColorMode::sixteen:
        case ColorMode::monochrome:
            break;
    }
    return cga_to_ansi(cga);
}

bool sets_rgb_colour(std::string_view sgr) {
    for (std::string_view form : {"38;2;", "38:2:", "48;2;", "48:2:"}) {
        if (sgr.find(form) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

namespace {

constexpr std::string_view sgr_introducer = "\x1b[";

bool is_final_byte(char c) {
    return c >= 0x40 && c <= 0x7E;
}

// One parameter of an SGR with sub-parameters ("38:2::0:0:170") in the semicolon form, when
// it is a colour; as it is otherwise ("4:3", a curly underline).
std::string colour_parameter(std::string_view parameter) {
    std::vector<std::string_view> parts;
    for (size_t start = 0;;) {
        size_t colon = parameter.find(':', start);
        parts.push_back(parameter.substr(start, colon - start));
        if (colon == std::string_view::npos) {
            break;
        }
        start = colon + 1;
    }
    const bool colour = parts[0] == "38" || parts[0] == "48" || parts[0] == "58";
    auto joined = [&](size_t from) {
        std::string out = std::string(parts[0]) + ";" + std::string(parts[1]);
        for (size_t i = from; i < parts.size(); ++i) {
            out += ";" + std::string(parts[i]);
        }
        return out;
    };
    if (colour && parts.size() >= 2 && parts[1] == "2" &&
        (parts.size() == 5 || parts.size() == 6)) {
        return joined(parts.size() - 3);  // R, G and B; a colour space before them is dropped
    }
    if (colour && parts.size() == 3 && parts[1] == "5") {
        return joined(2);
    }
    return std::string(parameter);
}

std::string sgr_in_semicolon_form(std::string_view parameters) {
    std::string out;
    for (size_t start = 0;;) {
        size_t semicolon = parameters.find(';', start);
        std::string_view parameter = parameters.substr(start, semicolon - start);
        out += parameter.find(':') == std::string_view::npos ? std::string(parameter)
                                                             : colour_parameter(parameter);
        if (semicolon == std::string_view::npos) {
            return out;
        }
        out += ';';
        start = semicolon + 1;
    }
}

}  // namespace

std::string rgb_in_semicolon_form(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    size_t done = 0;
    for (size_t at = bytes.find(sgr_introducer); at != std::string_view::npos;
         at = bytes.find(sgr_introducer, at + 1)) {
        const size_t parameters = at + sgr_introducer.size();
        size_t end = parameters;
        while (end < bytes.size() && !is_final_byte(bytes[end])) {
            ++end;
        }
        if (end == bytes.size()) {
            break;
        }
        std::string_view body = bytes.substr(parameters, end - parameters);
        if (bytes[end] != 'm' || body.find(':') == std::string_view::npos) {
            continue;
        }
        out.append(bytes.substr(done, parameters - done));
        out += sgr_in_semicolon_form(body);
        done = end;
        at = end;
    }
    out.append(bytes.substr(done));
    return out;
}

std::string sgr_colour(uint8_t cga, bool background, ColorMode mode) {
    cga &= 0x0F;
    const std::string lead = background ? "48" : "38";
    if (mode == ColorMode::direct) {
        Rgb rgb = cga_rgb[cga];
        return lead + ";2;" + std::to_string(channel(rgb, 16)) + ";" +
               std::to_string(channel(rgb, 8)) + ";" + std::to_string(channel(rgb, 0));
    }
    if (mode == ColorMode::indexed) {
        return lead + ";5;" + std::to_string(cga_in_xterm_colours[cga]);
    }
    int ansi = cga_to_ansi(cga);
    if (ansi >= 8) {
        return std::to_string((background ? 100 : 90) + ansi - 8);
    }
    return std::to_string((background ? 40 : 30) + ansi);
}

int pairs_needed(ColorMode mode) {
    switch (mode) {
        case ColorMode::monochrome:
            return 0;
        case ColorMode::eight:
            return eight_pairs;
        case ColorMode::sixteen:
        case ColorMode::indexed:
        case ColorMode::direct:
            break;
    }
    return sixteen_pairs;
}

ColourChoice choose_colours(Palette palette, const std::string& term, std::string_view colorterm,
                            const EntryLookup& lookup) {
    const EntryColours own = lookup(term).value_or(EntryColours{});
    if (palette == Palette::cga) {
        if (has_direct_colour(own)) {
            return {term, ColorMode::direct};
        }
        if (truecolor_announced(colorterm)) {
            const std::string direct = term.substr(0, term.find('-')) + "-direct";
            if (auto entry = lookup(direct); entry && has_direct_colour(*entry)) {
                return {direct, ColorMode::direct};
            }
        }
        if (own.xterm_indexed && own.colours >= indexed_colours && own.pairs >= sixteen_pairs) {
            return {term, ColorMode::indexed};
        }
    }
    return {term, sixteen_or_eight(own).value_or(ColorMode::monochrome)};
}

}  // namespace voltab::terminal
