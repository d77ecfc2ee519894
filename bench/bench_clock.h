#pragma once

#include <time.h>

#include <chrono>

// The two clocks a benchmark reports: the process's CPU time and the wall clock, in seconds.
namespace voltab::bench {

inline double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

inline double wall_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace voltab::bench
