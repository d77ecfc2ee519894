// What the resident service adds to a drive call: the bare DOS call 47h on a local drive,
// and the same through drive_directory_call (critical-error bracket, forwarding, 19h).

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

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

constexpr int rounds = 21;
constexpr int calls_per_round = 2000;
constexpr double target_overhead_us = 5.0;
constexpr uint8_t drive_c = 3;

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

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    std::string pattern = (fs::temp_directory_path() / "voltab-dos-bench-XXXXXX").string();
    fs::path root = mkdtemp(pattern.data());
    fs::create_directories(root / "UTIL");

    pc::VirtualClock clock;
    pc::Pc pc(clock, pc::PcOptions{pc::Adapter::color, pc::Pacing::instant});
    console::Console console(pc);
    doskernel::KernelOptions options;
    options.drives = {{'C', root.string()}};
    options.host_cwd = (root / "UTIL").string();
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
    std::string path(65, ' ');
    auto forwarded_call = [&] {
        int16_t f = 1;
        int16_t drive = drive_c;
        int16_t error = 0;
        dos::drive_directory_call(pc, f, drive, path, error);
    };

    // Interleaved rounds, so that both see the same machine; the median of each.
    std::vector<double> bare_rounds;
    std::vector<double> forwarded_rounds;
    round_of(bare_call);
    round_of(forwarded_call);
    for (int r = 0; r < rounds; ++r) {
        bare_rounds.push_back(round_of(bare_call));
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
    std::printf("| measure (median of %d rounds of %d calls) | per call | target |\n", rounds,
                calls_per_round);
    std::printf("|---|---|---|\n");
    std::printf("| bare DOS 47h on C: | %.2f us | |\n", bare);
    std::printf("| drive_directory_call 1 on C: (%llu interrupts) | %.2f us | |\n",
                static_cast<unsigned long long>(interrupts), forwarded);
    std::printf("| added by the service | %.2f us | under %.0f us: %s |\n", overhead,
                target_overhead_us, overhead < target_overhead_us ? "met" : "MISSED");
    return 0;
}
