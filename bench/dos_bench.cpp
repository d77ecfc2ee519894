// What the resident service adds to a drive call: the bare DOS call 47h on a local drive,
// and the same through drive_directory_call (critical-error bracket, forwarding, 19h).

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "bench/bench_helpers.h"
#include "bench/figure_row.h"
#include "dos/drive_calls.h"
#include "dos/resident_service.h"
#include "platform/console/console.h"
#include "platform/doskernel/dos_kernel.h"
#include "platform/pc/clock.h"
#include "platform/pc/layout.h"
#include "platform/pc/pc.h"

namespace {

namespace fs = std::filesystem;
using namespace voltab;
using bench::Figure;
using bench::FigureRows;
using bench::Limit;
using bench::median;

constexpr int rounds = 21;
constexpr int calls_per_round = 2000;
constexpr Limit overhead_limit = Limit::below(5, "us");
constexpr Limit bare_limit = Limit::at_most(10, "us");
constexpr uint8_t drive_c = 3;

const std::string per_call = ", per call (median of " + std::to_string(rounds) + " rounds of " +
                             std::to_string(calls_per_round) + ")";
const Figure bare_figure{"bare DOS 47h on C:" + per_call, bare_limit.text()};
// Each call a pass of its own (a key read before it), so that each asks the drive's host anew:
// what a call costs that the kernel cannot answer from what it already has.
const Figure asked_figure{
    "bare DOS 47h on C:, each after a key (a new answer from the helper)" + per_call, ""};
const Figure forwarded_figure{"drive_directory_call 1 on C:" + per_call, ""};
const Figure overhead_figure{"drive_directory_call 1: added by the service to the bare call",
                             overhead_limit.text()};

std::vector<Figure> figures() {
    return {bare_figure, asked_figure, forwarded_figure, overhead_figure};
}

std::string us_text(double us) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f us", us);
    return text;
}

// Microseconds per call of one round.
template <typename F>
double round_of(F& call) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls_per_round; ++i) {
        call();
    }
    std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / calls_per_round;
}

}  // namespace

int main(int argc, char** argv) {
    if (bench::list_requested(argc, argv)) {
        return bench::list_figures(figures());
    }
    FigureRows rows;
    std::string pattern = (fs::temp_directory_path() / "voltab-dos-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        rows.unmeasured(figures(), std::string("no temporary directory: ") + std::strerror(errno));
        return rows.exit_status();
    }
    fs::path root = pattern;
    fs::create_directories(root / "UTIL");

    pc::VirtualClock clock;
    pc::Pc pc(clock, pc::PcOptions{pc::Adapter::color, pc::Pacing::instant});
    console::Console console(pc);
    doskernel::KernelOptions options;
    options.drives = {{'C', root.string()}};
    options.host_cwd = (root / "UTIL").string();
    options.helpers = voltab::bench::bench_helpers();
    doskernel::DosKernel kernel(pc, console, options);
    kernel.install();
    dos::ResidentService service;
    int16_t function = dos::control_function::install;
    int16_t status = 0;
    dos::service_control(pc, service, function, status);

    auto bare_call = [&] {
        pc.regs.ax.set_h(0x47);
        pc.regs.dx.set_l(drive_c);
        pc.regs.ds = pc::layout::program_data;
        pc.regs.si = 0x0800;
        pc.interrupt(0x21);
    };
    auto asked_call = [&] {
        pc.keyboard().push(pc::Keystroke{});
        pc.keyboard().read();
        bare_call();
    };
    std::string path(65, ' ');
    auto forwarded_call = [&] {
        int16_t f = 1;
        int16_t drive = drive_c;
        int16_t error = 0;
        dos::drive_directory_call(pc, f, drive, path, error);
    };

    // Interleaved rounds, so that both see the same machine; the median of each.
    std::vector<double> bare_rounds;
    std::vector<double> asked_rounds;
    std::vector<double> forwarded_rounds;
    round_of(bare_call);
    round_of(forwarded_call);
    for (int r = 0; r < rounds; ++r) {
        bare_rounds.push_back(round_of(bare_call));
        asked_rounds.push_back(round_of(asked_call));
        forwarded_rounds.push_back(round_of(forwarded_call));
    }
    uint64_t before = pc.interrupts_issued();
    forwarded_call();
    uint64_t interrupts = pc.interrupts_issued() - before;
    double bare = median(bare_rounds);
    double forwarded = median(forwarded_rounds);

    function = dos::control_function::remove;
    dos::service_control(pc, service, function, status);
    std::error_code ignored;
    fs::remove_all(root, ignored);

    double overhead = forwarded - bare;
    rows.judged(bare_figure, us_text(bare), bare_limit.met(bare));
    rows.reference(asked_figure, us_text(median(asked_rounds)));
    rows.reference(forwarded_figure,
                   us_text(forwarded) + " (" + std::to_string(interrupts) + " interrupts)");
    rows.judged(overhead_figure, us_text(overhead), overhead_limit.met(overhead));
    return rows.exit_status();
}
