// The built program's tones as a sound card that keeps real time hears them: a tone that
// follows another at once starts when the first ends, and each lasts its own length; a tone
// alone lasts its length; each at its own frequency.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/drive_tree.h"
#include "tests/e2e/heard_tones.h"
#include "tests/e2e/main_screen.h"
#include "tests/e2e/pulse_sink.h"
#include "tests/e2e/tmux_session.h"

namespace voltab::e2e {
namespace {

constexpr double tick_ms = 1000.0 / 18.2065;
// The sink's monitor cuts on steps of about 8 to 10 ms.
constexpr double short_by_ms = 1.0;
constexpr double long_by_ms = 10.0;
constexpr double off_key_by = 0.02;  // of a tone's frequency

struct Expected {
    double hz;
    double ticks;
};

TEST(HeardTones, ReadsSquareWavesBackToBackAndApart) {
    constexpr int rate = 48000;
    std::vector<int16_t> samples(rate / 10, 0);  // 100 ms of silence first
    auto play = [&](double hz, double ms) {
        for (int i = 0; i < int(ms * rate / 1000); ++i) {
            double phase = std::fmod(i * hz / rate, 1.0);
            samples.push_back(phase < 0.5 ? 4000 : -4000);
        }
    };
    play(1000, 165);
    play(5000, 55);
    samples.insert(samples.end(), rate / 5, 0);
    play(800, 247);
    auto tones = heard_tones(samples, rate);
    ASSERT_EQ(tones.size(), 3u) << describe(tones);
    const double want[][3] = {{100, 165, 1000}, {265, 55, 5000}, {520, 247, 800}};
    for (size_t i = 0; i < tones.size(); ++i) {
        EXPECT_NEAR(tones[i].start_ms, want[i][0], 0.5) << describe(tones);
        EXPECT_NEAR(tones[i].length_ms, want[i][1], 0.5) << describe(tones);
        EXPECT_NEAR(tones[i].hz, want[i][2], want[i][2] * 0.01) << describe(tones);
    }
}

class ToneTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string why = PulseSink::unavailable();
        if (!why.empty()) {
            GTEST_SKIP() << why;
        }
        sink = std::make_unique<PulseSink>();
        ASSERT_TRUE(sink->ok()) << sink->error();
    }

    // The program run in `pane` with its sound on the sink, `act` typed from the main menu
    // on, up to its end; the tones the sink heard.
    std::vector<HeardTone> heard(PaneOptions pane, const std::function<void(TmuxSession&)>& act) {
        for (const auto& [name, value] : sink->program_env()) {
            pane.env[name] = value;
        }
        pane.env["VOLTAB_SOUND"] = "pcm";
        {
            TmuxSession tmux(pane);
            EXPECT_TRUE(tmux.started());
            EXPECT_TRUE(tmux.wait_for(
                "the main menu", [](const PaneScreen& s) { return menu_with_highlight(s, 1); }));
            act(tmux);
            EXPECT_TRUE(tmux.wait_for_ending()) << "the program did not end";
        }
        auto tones = heard_tones(sink->finish(), PulseSink::sample_rate);
        std::printf("heard: %s\n", describe(tones).c_str());
        return tones;
    }

    // The tones as expected: in this order, each following the one before at once.
    static void expect_tones(const std::vector<HeardTone>& tones,
                             const std::vector<Expected>& expected) {
        ASSERT_EQ(tones.size(), expected.size()) << describe(tones);
        for (size_t i = 0; i < tones.size(); ++i) {
            SCOPED_TRACE(describe(tones));
            double ms = expected[i].ticks * tick_ms;
            EXPECT_GE(tones[i].length_ms, ms - short_by_ms) << "tone " << i;
            EXPECT_LE(tones[i].length_ms, ms + long_by_ms) << "tone " << i;
            EXPECT_NEAR(tones[i].hz, expected[i].hz, expected[i].hz * off_key_by) << "tone " << i;
            if (i > 0) {
                double gap = tones[i].start_ms - (tones[i - 1].start_ms + tones[i - 1].length_ms);
                EXPECT_LE(gap, long_by_ms) << "before tone " << i;
            }
        }
    }

    std::unique_ptr<PulseSink> sink;
};

TEST_F(ToneTest, TheNotesFileMissingThenTheEndingToneEachForItsLength) {
    DriveTree drives(false);
    auto tones = heard(drives.pane(), [](TmuxSession& tmux) { tmux.keys({"Enter"}); });
    expect_tones(tones, {{1000, 3}, {5000, 1}});
}

TEST_F(ToneTest, TheBeepOfAFatalDriveErrorThenTheEndingToneEachForItsLength) {
    DriveTree drives;
    std::filesystem::path work = drives.scratch.make_dir("d/WORK");
    PaneOptions pane = drives.pane();
    pane.cwd = work;  // D: current in WORK, so the list holds D:\WORK
    auto tones = heard(pane, [&](TmuxSession& tmux) {
        tmux.keys({"d"});
        ASSERT_TRUE(tmux.wait_for("the drive list with D:\\WORK", [](const PaneScreen& s) {
            return s.shows(key_line_row, 1, list_key_line) && s.shows(current_row, 1, "D:\\WORK");
        }));
        std::filesystem::remove_all(work);
        tmux.keys({"d"});  // selecting D: meets its directory gone: "Error 259"
    });
    expect_tones(tones, {{800, 4.5}, {5000, 1}});
}

TEST_F(ToneTest, TheToneOfNormalTerminationAloneForItsLength) {
    DriveTree drives;
    auto tones = heard(drives.pane(), [](TmuxSession& tmux) {
        tmux.keys({"Escape"});
        ASSERT_TRUE(tmux.wait_for("the exit request", [](const PaneScreen& s) {
            return s.line(8).find("Quit (Y/N)") != std::string::npos;
        }));
        tmux.keys({"y"});
    });
    expect_tones(tones, {{4000, 1}});
}

}  // namespace
}  // namespace voltab::e2e
