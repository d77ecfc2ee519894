#include "platform/terminal/glyph_set.h"

#include "platform/terminal/cp437.h"

namespace voltab::terminal {

namespace {

constexpr uint8_t first_high_code = 0x7F;
constexpr uint8_t first_box_code = 0xB3;
constexpr uint8_t last_box_code = 0xDA;

// The nearest ASCII character of each CP437 glyph that is not ASCII: 00h-1Fh, then 7Fh-FFh.
constexpr std::string_view nearest_low = " oo*****#o#oodd*><|!PS_|^v><L-^v";
constexpr std::string_view nearest_high =
    "^"                  // 7F house
    "CueaaaaceeeiiiAA"   // 80
    "EaAooouuyOUcLYPf"   // 90
    "aiounNao?--//!<>"   // A0
    ".:#|++++++|+++++"   // B0 shades, box lines
    "++++-++++++++=++"   // C0
    "+++++++++++#_||-"   // D0 box lines, blocks
    "aBGpSsutFOOd8fen"   // E0 Greek
    "=+><()/~o..vn2# ";  // F0
static_assert(nearest_low.size() == 0x20 && nearest_high.size() == 0x100 - first_high_code);

// B3h-DAh, the box lines, by the VT100 line-drawing character that joins the same sides:
// double lines become single ones, the nearest the set has.
constexpr std::string_view box_keys = "xuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl";
static_assert(box_keys.size() == last_box_code - first_box_code + 1);

// The shades and the full block, each with the keys that may draw it, best first: the board
// of squares, the checker board (stipple), the solid block.
struct BlockKeys {
    uint8_t code;
    std::string_view keys;
};
constexpr std::array<BlockKeys, 4> block_keys = {{
    {0xB0, "ha"},
    {0xB1, "a"},
    {0xB2, "a"},
    {0xDB, "0"},
}};

// The character that draws `key` in the line-drawing set: its pair in `acsc`.
std::optional<char> acsc_character(std::string_view acsc, char key) {
    for (size_t i = 0; i + 1 < acsc.size(); i += 2) {
        if (acsc[i] == key) {
            return acsc[i + 1];
        }
    }
    return std::nullopt;
}

// The key that draws `code` in the set `acsc` gives.
std::optional<char> line_drawing_key_of(uint8_t code, std::string_view acsc) {
    std::string_view wanted;
    if (code >= first_box_code && code <= last_box_code) {
        wanted = box_keys.substr(code - first_box_code, 1);
    }
    for (const BlockKeys& b : block_keys) {
        if (b.code == code) {
            wanted = b.keys;
        }
    }
    for (char key : wanted) {
        if (acsc_character(acsc, key)) {
            return key;
        }
    }
    return std::nullopt;
}

bool is_blank_code(uint8_t code) {
    return code == 0x00 || code == 0x20 || code == 0xFF;
}

}  // namespace

char nearest_ascii(uint8_t code) {
    if (code < nearest_low.size()) {
        return nearest_low[code];
    }
    if (code < first_high_code) {
        return char(code);
    }
    return nearest_high[code - first_high_code];
}

const GlyphSet& GlyphSet::unicode() {
    static const GlyphSet set = [] {
        GlyphSet s;
        for (int code = 0; code < 256; ++code) {
            s.glyphs_[size_t(code)].ch =
                is_blank_code(uint8_t(code)) ? U' ' : cp437_to_unicode(uint8_t(code));
        }
        return s;
    }();
    return set;
}

GlyphSet GlyphSet::narrow(const CharacterBytes& bytes_of, const LineDrawingSet& line_drawing) {
    GlyphSet s;
    s.unicode_ = false;
    // A set that cannot be switched on is no set.
    if (!line_drawing.enter.empty()) {
        s.acsc_ = line_drawing.acsc;
    }
    s.bytes_of_ = bytes_of;
    s.enter_ = line_drawing.enter;
    s.leave_ = line_drawing.leave;
    for (int c = 0; c < 256; ++c) {
        const uint8_t code = uint8_t(c);
        Glyph& g = s.glyphs_[code];
        if (is_blank_code(code)) {
            continue;  // a blank
        }
        const char32_t unicode = cp437_to_unicode(code);
        if (unicode < 0x80) {
            g.ch = unicode;
        } else if (bytes_of(unicode)) {
            g.ch = unicode;
        } else if (auto key = line_drawing_key_of(code, s.acsc_)) {
            g = Glyph{char32_t(*key), true};
        } else {
            g.ch = char32_t(nearest_ascii(code));
        }
    }
    return s;
}

void GlyphSet::append(std::string& out, const Glyph& glyph) const {
    if (unicode_) {
        append_utf8(out, glyph.ch);
        return;
    }
    std::optional<std::string> bytes;
    if (glyph.line_drawing) {
        if (std::optional<char> drawn = acsc_character(acsc_, char(glyph.ch))) {
            bytes = std::string(1, *drawn);
        }
    } else if (glyph.ch < 0x80) {
        bytes = std::string(1, char(glyph.ch));
    } else {
        bytes = bytes_of_(glyph.ch);
    }
    out += bytes.value_or(" ");
}

}  // namespace voltab::terminal
