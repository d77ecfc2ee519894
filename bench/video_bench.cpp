// Speed of the direct video routines: a full-screen QFILL paced by the modelled retrace in
// real time on both adapters, and the raw rate with instant pacing.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/bench_clock.h"
#include "platform/pc/clock.h"
#include "platform/pc/pc.h"
#include "video/video.h"

namespace {

using namespace voltab;

constexpr int runs_real = 5;
constexpr int fills_instant = 1000;
constexpr int cells_per_fill = 2000;

using bench::cpu_seconds;
using bench::wall_seconds;

struct Timing {
    double wall;
    double cpu;
};

Timing fill_screens(pc::Adapter adapter, pc::Pacing pacing, int fills) {
    pc::HostClock clock;
    pc::Pc machine(clock, pc::PcOptions{adapter, pacing});
    // One cell first, so that the beam model has started before the clock runs.
    video::QFILL(machine, 1, 1, 1, 1, ' ', 7);
    double wall = wall_seconds();
    double cpu = cpu_seconds();
    for (int n = 0; n < fills; ++n) {
        video::QFILL(machine, 1, 1, 25, 80, ' ', int16_t(n & 0x7F));
    }
    return Timing{wall_seconds() - wall, cpu_seconds() - cpu};
}

void real_pacing_row(const char* name, pc::Adapter adapter, double target_ms) {
    std::vector<Timing> runs;
    for (int n = 0; n < runs_real; ++n) {
        runs.push_back(fill_screens(adapter, pc::Pacing::real, 1));
    }
    std::sort(runs.begin(), runs.end(),
              [](const Timing& a, const Timing& b) { return a.wall < b.wall; });
    const Timing& median = runs[runs.size() / 2];
    double wall_ms = median.wall * 1e3;
    double off = (wall_ms - target_ms) / target_ms * 100.0;
    std::printf(
        "| QFILL 2000 cells, real pacing, %s | %.1f ms wall (%+.1f %%), %.1f ms CPU | "
        "%.1f ms within 2 %% |\n",
        name, wall_ms, off, median.cpu * 1e3, target_ms);
}

}  // namespace

int main() {
    std::printf("| figure | measured | target |\n|---|---|---|\n");
    real_pacing_row("colour", pc::Adapter::color, 166.9);
    real_pacing_row("mono", pc::Adapter::mono, 108.5);
    Timing instant = fill_screens(pc::Adapter::color, pc::Pacing::instant, fills_instant);
    double rate = double(fills_instant) * cells_per_fill / instant.cpu;
    std::printf("| QFILL, instant pacing | %.2f million cells/s (CPU) | >= 5 million cells/s |\n",
                rate / 1e6);
    return 0;
}
