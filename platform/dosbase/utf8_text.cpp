/*
 * Checks and decodes UTF-8 and converts it to CP437. utf8_sequence_length does all the validation;
 * the other functions step through text by the lengths it returns, and utf8_code_point relies on
 * them without checking again. The conversion makes two passes, so no output is built for text
 * that is refused or needs no change.
 */
#include "platform/dosbase/utf8_text.h"

#include <cstdint>

#include "platform/terminal/cp437.h"

namespace voltab::dosbase {

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
constexpr char no_glyph = '?';
constexpr uint8_t first_high_code = 0x80;

}  // namespace

size_t utf8_sequence_length(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        return 1;
    }
    // C0 and C1 could only start overlong forms, and F5 upwards lies beyond U+10FFFF, so none of
    // them counts as a lead byte.
    const size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                          : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                         : 0;
    // Has to come before the loop below, which reads length - 1 bytes past the lead.
    if (length == 0 || at + length > text.size()) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return 0;
        }
    }
    const unsigned char second = byte(at + 1);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90)) {
        return 0;  // overlong, a surrogate, or beyond U+10FFFF
    }
    return length;
}

// Each continuation byte adds six bits below the lead's own: C3 A9 gives 03h << 6 | 29h = E9h.
char32_t utf8_code_point(std::string_view sequence) {
    const auto byte = [&](size_t i) { return char32_t(static_cast<unsigned char>(sequence[i])); };
    switch (sequence.size()) {
        case 1:
            return byte(0);
        case 2:
            return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
        case 3:
            return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
        default:
            return (byte(0) & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 |
                   (byte(3) & 0x3F);
    }
}

bool is_utf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const size_t length = utf8_sequence_length(text, i);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

std::optional<std::string> cp437_of_utf8(std::string_view text) {
    bool beyond_ascii = false;
    for (size_t i = 0; i < text.size();) {
        const size_t length = utf8_sequence_length(text, i);
        if (length == 0) {
            return std::nullopt;
        }
        beyond_ascii = beyond_ascii || length > 1;
        i += length;
    }
    if (!beyond_ascii) {
        return std::nullopt;
    }
    // The mark itself counted as beyond ASCII above, so a marked file of plain ASCII gets here too
    // and loses its mark.
    if (text.starts_with(byte_order_mark)) {
        text.remove_prefix(byte_order_mark.size());
    }
    std::string out;
    out.reserve(text.size());
    // The first pass proved every sequence well-formed and the mark is removed whole, so length is
    // never 0 here and the loop always advances.
    for (size_t i = 0; i < text.size();) {
        const size_t length = utf8_sequence_length(text, i);
        if (length == 1) {
            out += text[i];
        } else {
            const std::optional<uint8_t> code =
                terminal::unicode_to_cp437(utf8_code_point(text.substr(i, length)));
            out += code && *code >= first_high_code ? char(*code) : no_glyph;
        }
        i += length;
    }
    return out;
}

}  // namespace voltab::dosbase
