#pragma once

#include <string>

namespace voltab::core {

// The results of wait_key: one character, or 0 and the scan code of an extended key, upper-cased.
struct Key {
    std::string key_text;
    bool key_is_extended = false;  // key_text is 0 and a scan code
    int key_code = 0;
};

}  // namespace voltab::core
