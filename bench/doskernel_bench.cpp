// Figures for the DOS kernel: the drive scan a drive report makes (24 x 47h and 24 x 36h) on
// local directories and with one drive on a hung FUSE share, and the kernel's memory.
//
// The hung-share rows need /dev/fuse, fusermount3 and python3-fusepy; without them they say
// why they were not measured.

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "bench/bench_helpers.h"
#include "bench/figure_row.h"
#include "platform/console/console.h"
#include "platform/doskernel/dos_kernel.h"
#include "platform/pc/layout.h"
#include "platform/pc/pc.h"
#include "tests/harness/fuse_share.h"

namespace {

// Heap use, counted for the memory figure.
std::atomic<int64_t> heap_now{0};
std::atomic<int64_t> heap_peak{0};

}  // namespace

void* operator new(size_t size) {
    auto* block = static_cast<size_t*>(std::malloc(size + sizeof(std::max_align_t)));
    if (!block) {
        throw std::bad_alloc();
    }
    *block = size;
    int64_t now = heap_now += int64_t(size);
    int64_t peak = heap_peak.load();
    while (now > peak && !heap_peak.compare_exchange_weak(peak, now)) {
    }
    return reinterpret_cast<char*>(block) + sizeof(std::max_align_t);
}
void operator delete(void* p) noexcept {
    if (p) {
        auto* block = reinterpret_cast<size_t*>(static_cast<char*>(p) - sizeof(std::max_align_t));
        heap_now -= int64_t(*block);
        std::free(block);
    }
}
void operator delete(void* p, size_t) noexcept {
    operator delete(p);
}

namespace {

using namespace voltab;
using bench::Figure;
using bench::FigureRows;
using bench::Limit;
using bench::ms_since;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr uint8_t int_dos = 0x21;
constexpr uint16_t buffer = 0x1000;
constexpr int later_passes = 100;
constexpr auto hung_deadline = std::chrono::milliseconds(300);

constexpr Limit scan_limit = Limit::below(5, "ms");
constexpr Limit memory_limit = Limit::below(1, "MiB");
constexpr Limit past_deadline_limit = Limit::below(50, "ms past the deadline");

const Figure first_pass_figure{
    "24 x 47h + 24 x 36h, 24 local drives, first pass (starts the helper processes)",
    scan_limit.text()};
const Figure later_passes_figure{"24 x 47h + 24 x 36h, 24 local drives, later passes (mean of " +
                                     std::to_string(later_passes) + ")",
                                 scan_limit.text()};
const Figure memory_figure{"extra memory of the kernel with 24 drives (heap peak, RSS growth)",
                           memory_limit.text() + " each"};
const Figure hung_first_figure{"the same with N: on a hung share, first pass (deadline " +
                                   std::to_string(hung_deadline.count()) + " ms)",
                               past_deadline_limit.text()};
const Figure hung_second_figure{"second pass, N: still stuck", scan_limit.text()};

std::vector<Figure> figures() {
    return {first_pass_figure, later_passes_figure, memory_figure, hung_first_figure,
            hung_second_figure};
}

long rss_kib(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::atol(line.c_str() + std::strlen(field));
        }
    }
    return 0;
}

// The PC and its console; the kernel is made apart so that its memory can be told.
struct Machine {
    Machine() : pc(clock, pc::PcOptions{pc::Adapter::color, pc::Pacing::instant}), console(pc) {}

    void start(doskernel::KernelOptions options) {
        kernel = std::make_unique<doskernel::DosKernel>(pc, console, std::move(options));
        kernel->install();
        // Fail every critical error at once, as the resident service does.
        pc.install_handler(fail_handler, [](pc::Pc& p) {
            p.regs.ax.set_l(3);
            return pc::HandlerExit::iret;
        });
        pc.set_vector(0x24, fail_handler);
    }

    // The drive report's scan: 47h then 36h for C: to Z:. Returns the drives that answered.
    int scan() {
        int answered = 0;
        for (uint8_t drive = 3; drive <= 26; ++drive) {
            pc.regs.ax.set(0x47, 0);
            pc.regs.dx.x = drive;
            pc.regs.ds = pc::layout::program_data;
            pc.regs.si = buffer;
            pc.interrupt(int_dos);
            bool ok = !pc.regs.carry();
            pc.regs.ax.set(0x36, 0);
            pc.regs.dx.x = drive;
            pc.regs.set_carry(false);
            pc.interrupt(int_dos);
            answered += ok && !pc.regs.carry() && pc.regs.ax.x != 0xFFFF;
        }
        return answered;
    }

    static constexpr pc::FarPtr fail_handler{0x5000, 0};
    pc::VirtualClock clock;
    pc::Pc pc;
    console::Console console;
    std::unique_ptr<doskernel::DosKernel> kernel;
};

std::vector<doskernel::DriveMapping> local_drives(const fs::path& root) {
    std::vector<doskernel::DriveMapping> drives;
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        fs::path dir = root / std::string(1, letter);
        fs::create_directories(dir);
        drives.push_back({letter, dir.string()});
    }
    return drives;
}

doskernel::KernelOptions options(std::vector<doskernel::DriveMapping> drives,
                                 std::chrono::milliseconds timeout) {
    doskernel::KernelOptions o;
    o.drives = std::move(drives);
    o.host_cwd = "/";
    o.deadline = timeout;
    o.helpers = voltab::bench::bench_helpers();
    return o;
}

std::string ms_text(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f ms", ms);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (bench::list_requested(argc, argv)) {
        return bench::list_figures(figures());
    }
    FigureRows rows;
    fs::path root = fs::temp_directory_path() / ("voltab-bench-" + std::to_string(getpid()));
    fs::create_directories(root);
    std::vector<doskernel::DriveMapping> drives = local_drives(root / "drives");

    {
        auto m = std::make_unique<Machine>();
        long rss_before = rss_kib("VmRSS:");
        int64_t heap_before = heap_now.load();
        heap_peak = heap_before;
        m->start(options(drives, std::chrono::milliseconds(2000)));
        auto start = Clock::now();
        int answered = m->scan();
        double first = ms_since(start);
        start = Clock::now();
        for (int i = 0; i < later_passes; ++i) {
            m->scan();
        }
        double warm = ms_since(start) / later_passes;
        long rss_after = rss_kib("VmRSS:");
        int64_t heap_extra = heap_peak.load() - heap_before;
        rows.judged(first_pass_figure,
                    ms_text(first) + " (" + std::to_string(answered) + " drives)",
                    scan_limit.met(first));
        rows.judged(later_passes_figure, ms_text(warm), scan_limit.met(warm));
        char text[96];
        std::snprintf(text, sizeof text, "%.1f KiB heap peak, %ld KiB RSS growth",
                      double(heap_extra) / 1024, rss_after - rss_before);
        rows.judged(memory_figure, text,
                    memory_limit.met(double(heap_extra) / (1024 * 1024)) &&
                        memory_limit.met(double(rss_after - rss_before) / 1024));
    }

    // One drive on a share that hangs.
    std::string skip = voltab::harness::FuseShare::unavailable();
    std::optional<voltab::harness::FuseShare> hung;
    const fs::path mount_point = root / "hung";
    if (skip.empty()) {
        hung.emplace(mount_point, "hang", root / "hung.fault", root / "hung.log");
        skip = hung->wait_mounted(voltab::harness::mount_wait);
    }
    if (skip.empty()) {
        std::vector<doskernel::DriveMapping> with_hung = drives;
        with_hung[11].root = mount_point.string();  // N:
        auto m = std::make_unique<Machine>();
        m->start(options(with_hung, hung_deadline));
        auto start = Clock::now();
        int answered = m->scan();
        double first = ms_since(start);
        start = Clock::now();
        int again = m->scan();
        double second = ms_since(start);
        double past = first - double(hung_deadline.count());
        rows.judged(hung_first_figure,
                    ms_text(first) + " = deadline + " + ms_text(past) + " (" +
                        std::to_string(answered) + " drives)",
                    past_deadline_limit.met(past));
        rows.judged(hung_second_figure, ms_text(second) + " (" + std::to_string(again) + " drives)",
                    scan_limit.met(second));
    } else {
        rows.unmeasured({hung_first_figure, hung_second_figure}, skip);
    }
    if (hung) {
        if (std::string left = hung->take_down(); !left.empty()) {
            std::fprintf(stderr, "doskernel_bench: %s\n", left.c_str());
        }
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    return rows.exit_status();
}
