#include <gtest/gtest.h>

#include "platform/terminal/sound_output.h"

namespace voltab::terminal {
namespace {

using std::chrono::milliseconds;

TEST(SoundSetting, AcceptsTheFourModesOnly) {
    struct Case {
        const char* text;
        std::optional<SoundMode> mode;
    };
    const Case cases[] = {
        {"auto", SoundMode::automatic}, {"pcm", SoundMode::pcm},    {"bell", SoundMode::bell},
        {"off", SoundMode::off},        {"", SoundMode::automatic}, {"OFF", std::nullopt},
        {"beep", std::nullopt},         {"off ", std::nullopt},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(parse_sound_setting(c.text, error), c.mode) << c.text;
        if (!c.mode) {
            EXPECT_NE(error.find("VOLTAB_SOUND"), std::string::npos) << error;
            EXPECT_NE(error.find("auto, pcm, bell or off"), std::string::npos) << error;
        }
    }
}

struct CountingBell : Bell {
    int rings = 0;
    void ring() override { ++rings; }
};

TEST(BellSink, RingsAtMostFourTimesASecond) {
    pc::VirtualClock clock;
    CountingBell bell;
    BellSink sink(bell, clock);
    for (int i = 0; i < 10; ++i) {  // ten tones 100 ms apart
        sink.speaker_on(1000);
        sink.speaker_off();
        clock.advance(milliseconds(100));
    }
    EXPECT_EQ(bell.rings, 4);  // at 0, 300, 600 and 900 ms
}

TEST(MakeSound, OffIsSilentAndBellRingsTheBell) {
    pc::VirtualClock clock;
    CountingBell bell;
    make_sound(SoundMode::off, bell, clock)->speaker_on(800);
    EXPECT_EQ(bell.rings, 0);
    make_sound(SoundMode::bell, bell, clock)->speaker_on(800);
    EXPECT_EQ(bell.rings, 1);
}

}  // namespace
}  // namespace voltab::terminal
