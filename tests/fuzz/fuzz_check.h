#pragma once

#include <cstdlib>

namespace voltab::fuzz {

// A property a fuzz target holds for every input: the fuzzer stops at the first that breaks it.
inline void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace voltab::fuzz
