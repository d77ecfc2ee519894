#include <gtest/gtest.h>

#include <algorithm>

#include "platform/terminal/bios_keys.h"
#include "platform/terminal/key_sequences.h"

namespace voltab::terminal {
namespace {

std::optional<KeyEvent> named(const std::vector<TerminfoKey>& keys, std::string_view cap) {
    auto it = std::find_if(keys.begin(), keys.end(),
                           [&](const TerminfoKey& k) { return k.capability == cap; });
    if (it == keys.end()) {
        return std::nullopt;
    }
    return it->event;
}

TEST(TerminfoKeyNames, UsualNumberingOfModifiedFunctionKeys) {
    auto keys = terminfo_key_names("xterm-256color");
    EXPECT_EQ(named(keys, "kf1"), (KeyEvent{NamedKey::f1, mods::none}));
    EXPECT_EQ(named(keys, "kf12"), (KeyEvent{NamedKey::f12, mods::none}));
    EXPECT_EQ(named(keys, "kf13"), (KeyEvent{NamedKey::f1, mods::shift}));
    EXPECT_EQ(named(keys, "kf25"), (KeyEvent{NamedKey::f1, mods::ctrl}));
    EXPECT_EQ(named(keys, "kf49"), (KeyEvent{NamedKey::f1, mods::alt}));
    EXPECT_EQ(named(keys, "kf60"), (KeyEvent{NamedKey::f12, mods::alt}));
    EXPECT_EQ(named(keys, "kf63"), (KeyEvent{NamedKey::f3, mods::alt | mods::shift}));
    EXPECT_EQ(named(keys, "kUP"), (KeyEvent{NamedKey::up, mods::shift}));
    EXPECT_EQ(named(keys, "kUP5"), (KeyEvent{NamedKey::up, mods::ctrl}));
    EXPECT_EQ(named(keys, "kDN3"), (KeyEvent{NamedKey::down, mods::alt}));
    EXPECT_EQ(named(keys, "kNXT7"), (KeyEvent{NamedKey::pgdn, mods::ctrl | mods::alt}));
    EXPECT_EQ(named(keys, "kpp"), (KeyEvent{NamedKey::pgup, mods::none}));
}

TEST(TerminfoKeyNames, RxvtCountsShiftedKeysFromF11) {
    auto keys = terminfo_key_names("rxvt-unicode-256color");
    EXPECT_EQ(named(keys, "kf13"), (KeyEvent{NamedKey::f3, mods::shift}));
    EXPECT_EQ(named(keys, "kf20"), (KeyEvent{NamedKey::f10, mods::shift}));
    EXPECT_EQ(named(keys, "kf22"), (KeyEvent{NamedKey::f12, mods::shift}));
    EXPECT_EQ(named(keys, "kf23"), std::nullopt);
}

TEST(BiosKeys, AltBeforeCtrlBeforeShift) {
    EXPECT_EQ(bios_keystroke({NamedKey::f1, mods::shift | mods::ctrl}).scan, 94);
    EXPECT_EQ(bios_keystroke({NamedKey::f10, mods::alt | mods::ctrl | mods::shift}).scan, 113);
    EXPECT_EQ(bios_keystroke({NamedKey::f1, mods::meta}).scan, 104);
    EXPECT_EQ(bios_keystroke({NamedKey::home, mods::shift}).scan, 71);
}

TEST(BiosKeys, CommonSequencesAreUniqueAndAllStartWithEsc) {
    auto sequences = common_sequences();
    std::vector<std::string> bytes;
    for (const KeySequence& s : sequences) {
        EXPECT_EQ(s.bytes[0], '\x1b');
        bytes.push_back(s.bytes);
    }
    std::sort(bytes.begin(), bytes.end());
    EXPECT_EQ(std::adjacent_find(bytes.begin(), bytes.end()), bytes.end());
}

}  // namespace
}  // namespace voltab::terminal
