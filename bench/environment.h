#pragma once

// The environment the benchmarks start the program and the tools in: the caller's, without the
// program's own settings (VOLTAB_*), which each run sets itself where it wants one.
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace voltab::bench {

inline std::vector<std::string> environment_without_settings() {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::string_view(*e).rfind("VOLTAB_", 0) != 0) {
            env.emplace_back(*e);
        }
    }
    return env;
}

}  // namespace voltab::bench
