#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace voltab::terminal {

// What one CP437 code is drawn as: a character of the terminal's character set, or a
// character of its line-drawing set, named by its key in terminfo's acsc (q is the
// horizontal line, l the top left corner: the VT100's).
struct Glyph {
    char32_t ch = U' ';
    bool line_drawing = false;
    friend bool operator==(const Glyph&, const Glyph&) = default;
};

// The terminal's line-drawing set as terminfo gives it.
struct LineDrawingSet {
    std::string acsc;   // pairs: a key, then the character that draws it in the set
    std::string enter;  // smacs
    std::string leave;  // rmacs
};

// The bytes that carry a character in the terminal's character set as one character of one
// column, or nothing when it cannot carry it.
using CharacterBytes = std::function<std::optional<std::string>(char32_t)>;

// How the 256 CP437 codes reach the terminal. In UTF-8 every glyph goes as itself. In another
// character set each goes as itself where the set has it in one byte; else the box lines
// (single and double alike) and the shades and the full block from the terminal's
// line-drawing set where it has them; else the nearest ASCII character, so that nothing is
// sent that the set cannot carry. 00h, 20h and FFh are blanks.
class GlyphSet {
  public:
    static const GlyphSet& unicode();
    static GlyphSet narrow(const CharacterBytes& bytes_of, const LineDrawingSet& line_drawing);

    Glyph of(uint8_t code) const { return glyphs_[code]; }
    bool is_unicode() const { return unicode_; }

    // For text written without ncurses: the bytes of `glyph` (as of() gave it), and the
    // strings that switch the line-drawing set on and off around line-drawing glyphs.
    void append(std::string& out, const Glyph& glyph) const;
    const std::string& line_drawing_on() const { return enter_; }
    const std::string& line_drawing_off() const { return leave_; }

  private:
    GlyphSet() = default;

    bool unicode_ = true;
    std::array<Glyph, 256> glyphs_{};
    // A narrow set's bytes of a character beyond ASCII, and its line-drawing set's keys with
    // the characters that draw them (empty when the set cannot be switched on).
    CharacterBytes bytes_of_;
    std::string acsc_;
    std::string enter_;
    std::string leave_;
};

// The ASCII character nearest to the glyph of CP437 code `code` (a letter without its accent,
// "+" for a box's corner, "-" and "|" for its lines).
char nearest_ascii(uint8_t code);

}  // namespace voltab::terminal
