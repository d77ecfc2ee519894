#include "platform/terminal/key_sequences.h"

#include <array>

namespace voltab::terminal {

namespace {

constexpr std::string_view csi = "\x1b[";
constexpr std::string_view ss3 = "\x1bO";
constexpr int first_modifier_parameter = 2;  // 1 + shift
constexpr int last_modifier_parameter = 16;  // 1 + shift + alt + ctrl + meta

struct Final {
    char final;
    NamedKey key;
};

constexpr std::array<Final, 6> cursor_finals = {{
    {'A', NamedKey::up},
    {'B', NamedKey::down},
    {'C', NamedKey::right},
    {'D', NamedKey::left},
    {'H', NamedKey::home},
    {'F', NamedKey::end},
}};

constexpr std::array<Final, 4> pf_finals = {{
    {'P', NamedKey::f1},
    {'Q', NamedKey::f2},
    {'R', NamedKey::f3},
    {'S', NamedKey::f4},
}};

constexpr std::array<Final, 17> keypad_finals = {{
    {'p', NamedKey::keypad_0},
    {'q', NamedKey::keypad_1},
    {'r', NamedKey::keypad_2},
    {'s', NamedKey::keypad_3},
    {'t', NamedKey::keypad_4},
    {'u', NamedKey::keypad_5},
    {'v', NamedKey::keypad_6},
    {'w', NamedKey::keypad_7},
    {'x', NamedKey::keypad_8},
    {'y', NamedKey::keypad_9},
    {'n', NamedKey::keypad_point},
    {'k', NamedKey::keypad_plus},
    {'m', NamedKey::keypad_minus},
    {'j', NamedKey::keypad_times},
    {'o', NamedKey::keypad_divide},
    {'X', NamedKey::keypad_equals},
    {'l', NamedKey::keypad_comma},
}};

struct Tilde {
    int number;
    NamedKey key;
};

constexpr std::array<Tilde, 20> tilde_keys = {{
    {1, NamedKey::home}, {2, NamedKey::ins},  {3, NamedKey::del},  {4, NamedKey::end},
    {5, NamedKey::pgup}, {6, NamedKey::pgdn}, {7, NamedKey::home}, {8, NamedKey::end},
    {11, NamedKey::f1},  {12, NamedKey::f2},  {13, NamedKey::f3},  {14, NamedKey::f4},
    {15, NamedKey::f5},  {17, NamedKey::f6},  {18, NamedKey::f7},  {19, NamedKey::f8},
    {20, NamedKey::f9},  {21, NamedKey::f10}, {23, NamedKey::f11}, {24, NamedKey::f12},
}};

struct RxvtSuffix {
    char suffix;
    uint8_t modifiers;
};

constexpr std::array<RxvtSuffix, 3> rxvt_suffixes = {{
    {'$', mods::shift},
    {'^', mods::ctrl},
    {'@', mods::ctrl | mods::shift},
}};

uint8_t modifiers_of(int parameter) {
    return uint8_t((parameter - 1) & 0x0F);
}

std::string str(std::string_view a, std::string_view b) {
    return std::string(a) + std::string(b);
}

struct CapabilityKey {
    std::string_view name;
    NamedKey key;
};

constexpr std::array<CapabilityKey, 12> plain_capabilities = {{
    {"kcuu1", NamedKey::up},
    {"kcud1", NamedKey::down},
    {"kcub1", NamedKey::left},
    {"kcuf1", NamedKey::right},
    {"khome", NamedKey::home},
    {"kend", NamedKey::end},
    {"kich1", NamedKey::ins},
    {"kdch1", NamedKey::del},
    {"kpp", NamedKey::pgup},
    {"knp", NamedKey::pgdn},
    {"kcbt", NamedKey::back_tab},
    {"kent", NamedKey::keypad_enter},
}};

// ncurses' extended names: kUP is Shift+Up, kUP3 Alt+Up, ... kUP7 Ctrl+Alt+Up.
constexpr std::array<CapabilityKey, 10> extended_capabilities = {{
    {"kUP", NamedKey::up},
    {"kDN", NamedKey::down},
    {"kLFT", NamedKey::left},
    {"kRIT", NamedKey::right},
    {"kHOM", NamedKey::home},
    {"kEND", NamedKey::end},
    {"kIC", NamedKey::ins},
    {"kDC", NamedKey::del},
    {"kPRV", NamedKey::pgup},
    {"kNXT", NamedKey::pgdn},
}};

struct ExtendedSuffix {
    std::string_view suffix;
    uint8_t modifiers;
};

constexpr std::array<ExtendedSuffix, 6> extended_suffixes = {{
    {"", mods::shift},
    {"3", mods::alt},
    {"4", mods::alt | mods::shift},
    {"5", mods::ctrl},
    {"6", mods::ctrl | mods::shift},
    {"7", mods::ctrl | mods::alt},
}};

// kf13-kf24 Shift+F1-F12, kf25-36 Ctrl, kf37-48 Ctrl+Shift, kf49-60 Alt, kf61-63 Alt+Shift.
constexpr std::array<uint8_t, 6> function_key_groups = {
    mods::none, mods::shift,
    mods::ctrl, mods::ctrl | mods::shift,
    mods::alt,  mods::alt | mods::shift,
};
constexpr int terminfo_function_keys = 63;

NamedKey function_key(int index) {
    return NamedKey(int(NamedKey::f1) + index);
}

}  // namespace

std::vector<KeySequence> common_sequences() {
    std::vector<KeySequence> out;
    auto add = [&](std::string bytes, NamedKey key, uint8_t modifiers) {
        out.push_back(KeySequence{std::move(bytes), KeyEvent{key, modifiers}});
    };
    for (const Final& f : cursor_finals) {
        add(str(csi, std::string(1, f.final)), f.key, mods::none);
        add(str(ss3, std::string(1, f.final)), f.key, mods::none);
    }
    for (const Final& f : pf_finals) {
        add(str(ss3, std::string(1, f.final)), f.key, mods::none);
    }
    for (int m = first_modifier_parameter; m <= last_modifier_parameter; ++m) {
        std::string p = std::to_string(m);
        for (const Final& f : cursor_finals) {
            add(str(csi, "1;" + p + f.final), f.key, modifiers_of(m));
        }
        for (const Final& f : pf_finals) {
            add(str(csi, "1;" + p + f.final), f.key, modifiers_of(m));
            add(str(ss3, p + f.final), f.key, modifiers_of(m));
        }
        for (const Tilde& t : tilde_keys) {
            add(str(csi, std::to_string(t.number) + ";" + p + "~"), t.key, modifiers_of(m));
        }
    }
    for (const Tilde& t : tilde_keys) {
        add(str(csi, std::to_string(t.number) + "~"), t.key, mods::none);
        for (const RxvtSuffix& s : rxvt_suffixes) {
            add(str(csi, std::to_string(t.number) + s.suffix), t.key, s.modifiers);
        }
    }
    // rxvt: Shift+cursor as CSI a-d, Ctrl+cursor as SS3 a-d.
    constexpr std::string_view rxvt_cursor = "abcd";
    for (size_t i = 0; i < rxvt_cursor.size(); ++i) {
        std::string final(1, rxvt_cursor[i]);
        add(str(csi, final), cursor_finals[i].key, mods::shift);
        add(str(ss3, final), cursor_finals[i].key, mods::ctrl);
    }
    // The Linux console's F1-F5.
    constexpr std::string_view linux_f = "ABCDE";
    for (size_t i = 0; i < linux_f.size(); ++i) {
        add(str(csi, "[" + std::string(1, linux_f[i])), function_key(int(i)), mods::none);
    }
    add(str(csi, "Z"), NamedKey::back_tab, mods::none);
    // The keypad in application mode (the program puts it there): Enter as SS3 M, the digits
    // as SS3 p to y and the operators beside them, as a VT100's keypad sends them.
    add(str(ss3, "M"), NamedKey::keypad_enter, mods::none);
    for (const Final& k : keypad_finals) {
        add(str(ss3, std::string(1, k.final)), k.key, mods::none);
    }
    return out;
}

std::vector<TerminfoKey> terminfo_key_names(std::string_view term) {
    std::vector<TerminfoKey> out;
    for (const CapabilityKey& c : plain_capabilities) {
        out.push_back(TerminfoKey{std::string(c.name), KeyEvent{c.key, mods::none}});
    }
    for (const CapabilityKey& c : extended_capabilities) {
        for (const ExtendedSuffix& e : extended_suffixes) {
            out.push_back(TerminfoKey{str(c.name, e.suffix), KeyEvent{c.key, e.modifiers}});
        }
    }
    const bool rxvt = term.starts_with("rxvt");
    for (int n = 1; n <= terminfo_function_keys; ++n) {
        std::string name = "kf" + std::to_string(n);
        if (n <= 12) {
            out.push_back(TerminfoKey{name, KeyEvent{function_key(n - 1), mods::none}});
        } else if (rxvt) {
            // rxvt counts Shift+F1-F10 as F11-F20 and Shift+F11/F12 as F21/F22.
            if (n <= 22) {
                out.push_back(TerminfoKey{name, KeyEvent{function_key(n - 11), mods::shift}});
            }
        } else {
            int group = (n - 1) / 12;
            out.push_back(TerminfoKey{
                name, KeyEvent{function_key((n - 1) % 12), function_key_groups[size_t(group)]}});
        }
    }
    return out;
}

}  // namespace voltab::terminal
