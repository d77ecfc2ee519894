#include "platform/terminal/bios_keys.h"

#include <array>
#include <string_view>

namespace voltab::terminal {

namespace {

using pc::Keystroke;

constexpr uint8_t ch_backspace = 0x08;
constexpr uint8_t ch_tab = 0x09;
constexpr uint8_t ch_line_feed = 0x0A;
constexpr uint8_t ch_enter = 0x0D;
constexpr uint8_t ch_esc = 0x1B;
constexpr uint8_t ch_delete = 0x7F;

constexpr uint8_t scan_ctrl_2 = 3;  // Ctrl+@ gives character 0 on the 2 key
constexpr uint8_t scan_alt_tab = 165;
constexpr uint8_t scan_alt_1 = 120;
constexpr uint8_t scan_alt_minus = 130;
constexpr uint8_t scan_alt_equals = 131;
constexpr uint8_t scan_shift_f11 = 135;
constexpr uint8_t scan_ctrl_f11 = 137;
constexpr uint8_t scan_alt_f11 = 139;

// Scan codes of the US layout, by rows of keys starting at a known code.
struct KeyRow {
    uint8_t first_scan;
    std::string_view plain;
    std::string_view shifted;
};

constexpr std::array<KeyRow, 4> key_rows = {{
    {2, "1234567890-=", "!@#$%^&*()_+"},
    {16, "qwertyuiop[]", "QWERTYUIOP{}"},
    {30, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {43, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
}};

struct CursorCodes {
    uint8_t plain;
    uint8_t ctrl;
    uint8_t alt;
};

// home, up, pgup, left, right, end, down, pgdn, ins, del
constexpr std::array<CursorCodes, 10> cursor_codes = {{
    {pc::scan::home, 119, 151},
    {pc::scan::up, 141, 152},
    {pc::scan::pgup, 132, 153},
    {pc::scan::left, 115, 155},
    {pc::scan::right, 116, 157},
    {pc::scan::end, 117, 159},
    {pc::scan::down, 145, 160},
    {pc::scan::pgdn, 118, 161},
    {pc::scan::ins, 146, 162},
    {pc::scan::del, 147, 163},
}};

// keypad_0 to keypad_comma: the character and the scan code of the key on a PC's keypad
// (0 for the two keys it does not have: their main keyboard's).
struct KeypadKey {
    uint8_t scan;
    uint8_t ch;
};

constexpr uint8_t scan_keypad_5 = 76;
constexpr uint8_t scan_keypad_plus = 78;
constexpr uint8_t scan_keypad_minus = 74;
constexpr uint8_t scan_keypad_times = 55;
constexpr uint8_t scan_slash = 53;  // the keypad's / gives the main keyboard's code

// In NamedKey's order, which bios_keystroke indexes them by.
constexpr std::array<KeypadKey, 17> keypad_keys = {{
    {pc::scan::ins, '0'},
    {pc::scan::end, '1'},
    {pc::scan::down, '2'},
    {pc::scan::pgdn, '3'},
    {pc::scan::left, '4'},
    {scan_keypad_5, '5'},
    {pc::scan::right, '6'},
    {pc::scan::home, '7'},
    {pc::scan::up, '8'},
    {pc::scan::pgup, '9'},
    {pc::scan::del, '.'},
    {scan_keypad_plus, '+'},
    {scan_keypad_minus, '-'},
    {scan_keypad_times, '*'},
    {scan_slash, '/'},
    {0, '='},
    {0, ','},
}};
static_assert(keypad_keys.size() ==
              size_t(int(NamedKey::keypad_comma) - int(NamedKey::keypad_0) + 1));

bool has(uint8_t modifiers, uint8_t bit) {
    return (modifiers & bit) != 0;
}

}  // namespace

uint8_t scan_of_ascii(uint8_t ch) {
    if (ch == ' ') {
        return pc::scan::space;
    }
    for (const KeyRow& row : key_rows) {
        for (size_t i = 0; i < row.plain.size(); ++i) {
            if (uint8_t(row.plain[i]) == ch || uint8_t(row.shifted[i]) == ch) {
                return uint8_t(row.first_scan + i);
            }
        }
    }
    return 0;
}

Keystroke bios_keystroke(KeyEvent event) {
    const uint8_t m = event.modifiers;
    const bool alt = has(m, mods::alt) || has(m, mods::meta);
    const bool ctrl = has(m, mods::ctrl);
    const bool shift = has(m, mods::shift);
    const int key = int(event.key);
    if (event.key <= NamedKey::f10) {
        int i = key - int(NamedKey::f1);
        uint8_t base = alt     ? pc::scan::alt_f1
                       : ctrl  ? pc::scan::ctrl_f1
                       : shift ? pc::scan::shift_f1
                               : pc::scan::f1;
        return Keystroke{uint8_t(base + i), 0};
    }
    if (event.key <= NamedKey::f12) {
        int i = key - int(NamedKey::f11);
        uint8_t base = alt     ? scan_alt_f11
                       : ctrl  ? scan_ctrl_f11
                       : shift ? scan_shift_f11
                               : pc::scan::f11;
        return Keystroke{uint8_t(base + i), 0};
    }
    if (event.key <= NamedKey::del) {
        const CursorCodes& codes = cursor_codes[size_t(key - int(NamedKey::home))];
        return Keystroke{alt ? codes.alt : ctrl ? codes.ctrl : codes.plain, 0};
    }
    if (event.key == NamedKey::back_tab) {
        return Keystroke{pc::scan::tab, 0};
    }
    if (event.key >= NamedKey::keypad_0) {
        const KeypadKey& k = keypad_keys[size_t(key - int(NamedKey::keypad_0))];
        return Keystroke{k.scan != 0 ? k.scan : scan_of_ascii(k.ch), k.ch};
    }
    return Keystroke{pc::scan::enter, ch_enter};
}

std::optional<Keystroke> ascii_keystroke(uint8_t byte) {
    switch (byte) {
        case 0x00:
            return Keystroke{scan_ctrl_2, 0};
        case ch_backspace:
        case ch_delete:
            return Keystroke{pc::scan::backspace, ch_backspace};
        case ch_tab:
            return Keystroke{pc::scan::tab, ch_tab};
        case ch_line_feed:
            return Keystroke{pc::scan::enter, ch_line_feed};  // Ctrl+Enter
        case ch_enter:
            return Keystroke{pc::scan::enter, ch_enter};
        case ch_esc:
            return Keystroke{pc::scan::esc, ch_esc};
        case 0x1C:
            return Keystroke{scan_of_ascii('\\'), byte};
        case 0x1D:
            return Keystroke{scan_of_ascii(']'), byte};
        case 0x1E:
            return Keystroke{scan_of_ascii('6'), byte};
        case 0x1F:
            return Keystroke{scan_of_ascii('-'), byte};
        default:
            break;
    }
    if (byte <= 26) {
        return Keystroke{scan_of_ascii(uint8_t('a' + byte - 1)), byte};
    }
    if (byte < 0x7F) {
        return Keystroke{scan_of_ascii(byte), byte};
    }
    return std::nullopt;
}

std::optional<Keystroke> alt_keystroke(uint8_t byte) {
    if (byte >= '1' && byte <= '9') {
        return Keystroke{uint8_t(scan_alt_1 + byte - '1'), 0};
    }
    switch (byte) {
        case '0':
            return Keystroke{uint8_t(scan_alt_1 + 9), 0};
        case '-':
            return Keystroke{scan_alt_minus, 0};
        case '=':
            return Keystroke{scan_alt_equals, 0};
        case ch_tab:
            return Keystroke{scan_alt_tab, 0};
        case ch_enter:
            return Keystroke{pc::scan::enter, 0};
        case ch_backspace:
        case ch_delete:
            return Keystroke{pc::scan::backspace, 0};
        case ch_esc:
            return Keystroke{pc::scan::esc, 0};
        case ' ':
            return Keystroke{pc::scan::space, ' '};
        default:
            break;
    }
    if (byte > ' ' && byte < 0x7F) {
        if (uint8_t scan = scan_of_ascii(byte)) {
            return Keystroke{scan, 0};
        }
    }
    return std::nullopt;
}

}  // namespace voltab::terminal
