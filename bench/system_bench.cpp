// The program's own screens in real pacing on the colour adapter: the main screen and the two
// help windows, each timed against the handshakes it makes (one cell per handshake, a line of
// the beam each), and the distinct frames a display sees while help level 1 opens.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/main_menu.h"
#include "app/startup.h"
#include "bench/bench_clock.h"
#include "bench/bench_helpers.h"
#include "bench/figure_row.h"
#include "core/system.h"
#include "help/help.h"
#include "platform/console/console.h"
#include "platform/doskernel/dos_kernel.h"
#include "platform/pc/clock.h"
#include "platform/pc/memory.h"
#include "platform/pc/pc.h"

namespace {

namespace fs = std::filesystem;
using namespace voltab;

constexpr int runs = 5;
constexpr double agreement_percent = 3.0;
constexpr bench::Limit frames_wanted = bench::Limit::at_least(5, "frames");
constexpr size_t screen_bytes = 80 * 25 * 2;
constexpr uint8_t display_inactive = 0x01;
constexpr uint8_t enter_char = 13;
constexpr uint8_t enter_scan = 28;

using bench::cpu_seconds;
using bench::Figure;
using bench::FigureRows;
using bench::wall_seconds;

// Nanoseconds of one handshake on average: a frame's time over its visible lines.
double handshake_ns() {
    auto t = pc::CrtStatus::timing(pc::Adapter::color);
    return t.line_ns * t.total_lines / t.visible_lines;
}

// A drawing timed against its handshakes: the wall time within a few per cent of their count
// times the time of one.
Figure timing_figure(const char* drawing) {
    char target[64];
    std::snprintf(target, sizeof target, "within %.0f %% of handshakes x %.1f us",
                  agreement_percent, handshake_ns() * 1e-3);
    return {std::string(drawing) + ", real pacing, colour", target};
}

constexpr const char* main_screen_drawing = "draw_main_screen";
constexpr const char* help_1_drawing = "help level 1 opening (window, title, text)";
constexpr const char* help_2_drawing = "help level 2 opening (window, title, text)";

Figure frames_figure() {
    return {"distinct frames (at most 60 a second) while help level 1 opens, real pacing",
            frames_wanted.text()};
}

std::vector<Figure> figures() {
    return {timing_figure(main_screen_drawing), timing_figure(help_1_drawing),
            timing_figure(help_2_drawing), frames_figure()};
}

// Counts completed retrace handshakes: every change of bit 0 from low to high that a reader
// of the status port sees.
class HandshakeCounter {
  public:
    explicit HandshakeCounter(pc::Pc& pc) {
        uint16_t status = pc.adapter().status_port;
        pc.ports.map(
            status,
            [this, &pc] {
                uint8_t value = pc.crt().read();
                bool high = (value & display_inactive) != 0;
                if (high && !was_high_) {
                    ++count_;
                }
                was_high_ = high;
                return value;
            },
            nullptr);
    }
    uint64_t count() const { return count_; }

  private:
    uint64_t count_ = 0;
    bool was_high_ = true;
};

// A display that, like the terminal, takes a frame at most every 1/60 s while the program
// draws (and at once when asked), keeps the colour text buffer of each and counts how many of
// them differ from the frame before.
class FrameCounter final : public pc::Display {
  public:
    explicit FrameCounter(const pc::Pc& pc) : pc_(pc) {}

    void present(pc::Showing showing) override {
        auto t = std::chrono::steady_clock::now();
        if (showing == pc::Showing::when_due && t - last_frame_ < frame_interval) {
            return;
        }
        last_frame_ = t;
        const uint8_t* video = pc_.memory.raw() + pc::Memory::linear(pc::seg::color_video, 0);
        if (std::memcmp(video, last_.data(), screen_bytes) != 0) {
            std::memcpy(last_.data(), video, screen_bytes);
            ++distinct_;
        }
    }
    // Starts counting from the screen as it is now.
    void restart() {
        present(pc::Showing::now);
        distinct_ = 0;
    }
    int distinct() const { return distinct_; }

  private:
    static constexpr auto frame_interval = std::chrono::microseconds(16667);

    const pc::Pc& pc_;
    std::array<uint8_t, screen_bytes> last_{};
    std::chrono::steady_clock::time_point last_frame_{};
    int distinct_ = 0;
};

// Hands out one Enter at the first keyboard test after being armed, and notes that moment
// (a help window waits for its key there, fully drawn).
class KeyAtWait final : public pc::KeySource {
  public:
    void arm(std::function<void()> note) { on_first_poll_ = std::move(note); }

    std::optional<pc::Keystroke> poll() override {
        if (!on_first_poll_) {
            return std::nullopt;
        }
        auto note = std::move(on_first_poll_);
        on_first_poll_ = nullptr;
        note();
        return pc::Keystroke{enter_scan, enter_char};
    }
    std::optional<pc::Keystroke> wait(pc::Duration) override { return poll(); }

  private:
    std::function<void()> on_first_poll_;
};

struct Sample {
    double wall_ms = 0;
    double cpu_ms = 0;
    uint64_t handshakes = 0;
    int frames = 0;
};

struct Bench {
    pc::HostClock clock;
    pc::Pc pc{clock, pc::PcOptions{pc::Adapter::color, pc::Pacing::real}};
    console::Console console{pc};
    std::optional<doskernel::DosKernel> kernel;
    core::System sys{pc, console};
    HandshakeCounter handshakes{pc};
    FrameCounter frames{pc};
    KeyAtWait keys;

    explicit Bench(const fs::path& root) {
        doskernel::KernelOptions options;
        options.drives = {{'C', root.string()}};
        options.host_cwd = root.string();
        options.helpers = voltab::bench::bench_helpers();
        kernel.emplace(pc, console, options);
        kernel->install();
        pc.set_display(&frames);
        pc.set_key_source(&keys);
        app::start_up(sys);
    }

    // Times `draw` from its start until it returns, or until it first tests the keyboard when
    // `until_key` is set.
    Sample measure(const std::function<void()>& draw, bool until_key) {
        Sample s;
        frames.restart();
        uint64_t h0 = handshakes.count();
        double w0 = wall_seconds();
        double c0 = cpu_seconds();
        auto note = [&] {
            s.wall_ms = (wall_seconds() - w0) * 1e3;
            s.cpu_ms = (cpu_seconds() - c0) * 1e3;
            s.handshakes = handshakes.count() - h0;
            s.frames = frames.distinct();
        };
        if (until_key) {
            keys.arm(note);
            draw();
        } else {
            draw();
            note();
        }
        return s;
    }
};

Sample median_of(std::vector<Sample> samples) {
    std::sort(samples.begin(), samples.end(),
              [](const Sample& a, const Sample& b) { return a.wall_ms < b.wall_ms; });
    return samples[samples.size() / 2];
}

void timing_row(FigureRows& rows, const char* drawing, const Sample& s) {
    double expected_ms = double(s.handshakes) * handshake_ns() * 1e-6;
    double off = expected_ms > 0 ? (s.wall_ms - expected_ms) / expected_ms * 100.0 : 0.0;
    char measured[160];
    std::snprintf(measured, sizeof measured,
                  "%.1f ms wall, %.1f ms CPU; %llu handshakes x %.2f us = %.1f ms (%+.1f %%)",
                  s.wall_ms, s.cpu_ms, static_cast<unsigned long long>(s.handshakes),
                  handshake_ns() * 1e-3, expected_ms, off);
    rows.judged(timing_figure(drawing), measured,
                s.handshakes > 0 && std::fabs(off) <= agreement_percent);
}

}  // namespace

int main(int argc, char** argv) {
    if (bench::list_requested(argc, argv)) {
        return bench::list_figures(figures());
    }
    FigureRows rows;
    std::string pattern = (fs::temp_directory_path() / "voltab-system-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        rows.unmeasured(figures(), std::string("no temporary directory: ") + std::strerror(errno));
        return rows.exit_status();
    }
    fs::path root = pattern;
    fs::create_directories(root / "UTIL");
    std::ofstream(root / "UTIL" / "VOLTAB.DAT") << "3Local hard disk\r\n";

    std::vector<Sample> main_screen;
    std::vector<Sample> help_1;
    std::vector<Sample> help_2;
    {
        Bench bench(root);
        core::System& sys = bench.sys;
        for (int r = 0; r < runs; ++r) {
            main_screen.push_back(bench.measure([&] { app::draw_main_screen(sys); }, false));
            help_1.push_back(bench.measure([&] { help::show_help_level_1(sys); }, true));
            help_2.push_back(bench.measure([&] { help::show_help_level_2(sys); }, true));
        }
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);

    Sample help_1_median = median_of(help_1);
    timing_row(rows, main_screen_drawing, median_of(main_screen));
    timing_row(rows, help_1_drawing, help_1_median);
    timing_row(rows, help_2_drawing, median_of(help_2));

    int fewest = help_1.front().frames;
    for (const Sample& s : help_1) {
        fewest = std::min(fewest, s.frames);
    }
    rows.judged(frames_figure(),
                std::to_string(help_1_median.frames) + " (fewest of " + std::to_string(runs) +
                    " runs: " + std::to_string(fewest) + ")",
                frames_wanted.met(fewest));
    return rows.exit_status();
}
