// Speed of the direct video routines: a full-screen QFILL paced by the modelled retrace in
// real time on both adapters, and the raw rate with instant pacing.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "bench/figure_row.h"
#include "platform/pc/clock.h"
#include "platform/pc/pc.h"
#include "video/video.h"

namespace {

using namespace voltab;
using bench::Figure;
using bench::FigureRows;
using bench::Limit;

constexpr int runs_real = 5;
constexpr int fills_instant = 1000;
constexpr int cells_per_fill = 2000;

// A full screen in real pacing takes its adapter's frames; the wall time is held to that.
struct RealPacing {
    const char* name;
    pc::Adapter adapter;
    double expected_ms;
};
constexpr RealPacing real_pacing[] = {{"colour", pc::Adapter::color, 166.9},
                                      {"mono", pc::Adapter::mono, 108.5}};
constexpr double real_pacing_tolerance_percent = 2.0;
constexpr Limit instant_rate = Limit::at_least(5, "million cells/s");

using bench::cpu_seconds;
using bench::wall_seconds;

Figure real_pacing_figure(const RealPacing& setup) {
    char target[64];
    std::snprintf(target, sizeof target, "%.1f ms within %.0f %%", setup.expected_ms,
                  real_pacing_tolerance_percent);
    return {std::string("QFILL 2000 cells, real pacing, ") + setup.name, target};
}

const Figure instant_figure{"QFILL, instant pacing (cells per second of CPU time)",
                            instant_rate.text()};

std::vector<Figure> figures() {
    std::vector<Figure> out;
    for (const RealPacing& setup : real_pacing) {
        out.push_back(real_pacing_figure(setup));
    }
    out.push_back(instant_figure);
    return out;
}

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

void real_pacing_row(FigureRows& rows, const RealPacing& setup) {
    std::vector<Timing> runs;
    for (int n = 0; n < runs_real; ++n) {
        runs.push_back(fill_screens(setup.adapter, pc::Pacing::real, 1));
    }
    std::sort(runs.begin(), runs.end(),
              [](const Timing& a, const Timing& b) { return a.wall < b.wall; });
    const Timing& median = runs[runs.size() / 2];
    double wall_ms = median.wall * 1e3;
    double off = (wall_ms - setup.expected_ms) / setup.expected_ms * 100.0;
    char measured[96];
    std::snprintf(measured, sizeof measured, "%.1f ms wall (%+.1f %%), %.1f ms CPU", wall_ms, off,
                  median.cpu * 1e3);
    rows.judged(real_pacing_figure(setup), measured,
                std::fabs(off) <= real_pacing_tolerance_percent);
}

}  // namespace

int main(int argc, char** argv) {
    if (bench::list_requested(argc, argv)) {
        return bench::list_figures(figures());
    }
    FigureRows rows;
    for (const RealPacing& setup : real_pacing) {
        real_pacing_row(rows, setup);
    }
    Timing instant = fill_screens(pc::Adapter::color, pc::Pacing::instant, fills_instant);
    double rate = double(fills_instant) * cells_per_fill / instant.cpu / 1e6;
    char measured[64];
    std::snprintf(measured, sizeof measured, "%.2f million cells/s", rate);
    rows.judged(instant_figure, measured, instant_rate.met(rate));
    return rows.exit_status();
}
