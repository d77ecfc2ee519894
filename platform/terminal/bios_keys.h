#pragma once

#include <cstdint>
#include <optional>

#include "platform/pc/keyboard.h"

namespace voltab::terminal {

// The keys that reach us as escape sequences.
enum class NamedKey {
    f1,
    f2,
    f3,
    f4,
    f5,
    f6,
    f7,
    f8,
    f9,
    f10,
    f11,
    f12,
    home,
    up,
    pgup,
    left,
    right,
    end,
    down,
    pgdn,
    ins,
    del,
    back_tab,
    keypad_enter,
    // The keypad's other keys as they come in application mode (SS3 p to y and the like):
    // what they type with Num Lock on.
    keypad_0,
    keypad_1,
    keypad_2,
    keypad_3,
    keypad_4,
    keypad_5,
    keypad_6,
    keypad_7,
    keypad_8,
    keypad_9,
    keypad_point,
    keypad_plus,
    keypad_minus,
    keypad_times,
    keypad_divide,
    keypad_equals,
    keypad_comma,
};

// Modifier bits as xterm numbers them (the parameter is 1 + these bits; meta counts as Alt).
namespace mods {
inline constexpr uint8_t none = 0;
inline constexpr uint8_t shift = 1;
inline constexpr uint8_t alt = 2;
inline constexpr uint8_t ctrl = 4;
inline constexpr uint8_t meta = 8;
}  // namespace mods

struct KeyEvent {
    NamedKey key;
    uint8_t modifiers = mods::none;
    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// The BIOS keystroke of a named key with modifiers (Alt before Ctrl before Shift, as the
// BIOS checks them); extended keys have character 0. The keypad's keys other than Enter are
// its keys with Num Lock on: their character with the keypad's scan code (the modifiers go).
pc::Keystroke bios_keystroke(KeyEvent event);

// The keystroke of a byte typed on its own: printable ASCII with its scan code, Ctrl+letters
// as 1-26, Enter, Tab, Backspace (08h and 7Fh), Esc. Nothing for bytes 80h and up.
std::optional<pc::Keystroke> ascii_keystroke(uint8_t byte);

// The keystroke of Alt with an ASCII key (character 0 and the key's scan code; Alt+digits,
// Alt+- and Alt+= as 120-131). Nothing for keys the BIOS has no Alt code for.
std::optional<pc::Keystroke> alt_keystroke(uint8_t byte);

// The scan code of the key that types an ASCII character on a US keyboard, or 0.
uint8_t scan_of_ascii(uint8_t ch);

}  // namespace voltab::terminal
