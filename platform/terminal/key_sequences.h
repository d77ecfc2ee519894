#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/bios_keys.h"

namespace voltab::terminal {

struct KeySequence {
    std::string bytes;
    KeyEvent event;
};

// The sequences common terminals send: xterm and VT (CSI A-D/H/F, SS3 P-S, CSI n~ and the
// modifier forms CSI 1;m X and CSI n;m ~), rxvt (CSI n$ ^ @, CSI a-d, SS3 a-d) and the Linux
// console (CSI [A-E).
std::vector<KeySequence> common_sequences();

// A terminfo string capability that names a key, and the key it names.
struct TerminfoKey {
    std::string capability;
    KeyEvent event;
};

// The capabilities to look up for `term` (kf1..kf63 in the usual numbering of 12 keys per
// modifier, rxvt's own numbering for rxvt terminals, and kUP/kDN/... with their 3-7 forms).
std::vector<TerminfoKey> terminfo_key_names(std::string_view term);

}  // namespace voltab::terminal
