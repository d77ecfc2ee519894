#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "platform/terminal/sound_output.h"
#include "tests/support/temp_dir.h"

namespace voltab::terminal {
namespace {

using std::chrono::milliseconds;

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
    make_sound(SoundMode::off, false, bell, clock)->speaker_on(800);
    EXPECT_EQ(bell.rings, 0);
    make_sound(SoundMode::bell, false, bell, clock)->speaker_on(800);
    EXPECT_EQ(bell.rings, 1);
}

// A variable of this process, set or unset for the length of a test and put back after it.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        set(value);
    }
    ~ScopedVariable() { set(old_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    void set(const std::optional<std::string>& value) {
        if (value) {
            setenv(name_, value->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    const char* name_;
    std::optional<std::string> old_;
};

// Whether the speaker plays through the audio device or rings the bell, by where the session
// runs and whether a device opens. ALSA reads its configuration from ALSA_CONFIG_PATH: one
// whose default device is ALSA's null device always opens, an empty one has no device at all.
TEST(MakeSound, TheBellRingsWhereTheDeviceWouldNotBeHeard) {
    struct Case {
        const char* name;
        SoundMode mode;
        std::optional<std::string> ssh_connection;
        std::optional<std::string> ssh_tty;
        bool device_opens;
        bool rings;
    };
    const std::string client = "192.0.2.1 50022 192.0.2.2 22";
    const Case cases[] = {
        {"auto, local, a device", SoundMode::automatic, {}, {}, true, false},
        {"auto over SSH", SoundMode::automatic, client, "/dev/pts/9", true, true},
        {"auto over SSH, only SSH_CONNECTION", SoundMode::automatic, client, {}, true, true},
        {"auto over SSH, only SSH_TTY", SoundMode::automatic, {}, "/dev/pts/9", true, true},
        {"auto, local, no device", SoundMode::automatic, {}, {}, false, true},
        {"pcm over SSH plays all the same", SoundMode::pcm, client, {}, true, false},
        {"pcm, no device", SoundMode::pcm, {}, {}, false, true},
    };
    test::TempDir dir;
    const std::string null_device = dir.write("null.conf", "pcm.!default { type null }\n");
    const std::string no_device = dir.write("empty.conf", "");
#ifdef VOLTAB_HAVE_ALSA
    const bool alsa_built = true;
#else
    const bool alsa_built = false;  // without ALSA there is only the bell
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedVariable alsa("ALSA_CONFIG_PATH", c.device_opens ? null_device : no_device);
        auto environment = [&](std::string_view name) -> std::optional<std::string> {
            return name == "SSH_CONNECTION" ? c.ssh_connection
                   : name == "SSH_TTY"      ? c.ssh_tty
                                            : std::nullopt;
        };
        pc::VirtualClock clock;
        CountingBell bell;
        auto sink = make_sound(c.mode, session_is_remote(environment), bell, clock);
        sink->speaker_on(1000);
        sink->speaker_off();
        EXPECT_EQ(bell.rings, c.rings || !alsa_built ? 1 : 0);
    }
}

#ifdef VOLTAB_HAVE_ALSA
// A device that takes its time to open (a sound server that is slow to answer) does not hold
// up the program: ALSA's file plugin opens its file as the device is set up, and a FIFO that
// nobody reads yet keeps it there. The first tone waits for the device, and plays on it.
TEST(MakeSound, TheProgramGoesOnWhileTheDeviceOpens) {
    test::TempDir dir;
    const std::string fifo = (dir.path() / "device").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string slow = dir.write("slow.conf",
                                       "pcm.!default { type file slave.pcm \"null\" "
                                       "file \"" +
                                           fifo +
                                           "\" format \"raw\" }\n"
                                           "pcm.null { type null }\n");
    ScopedVariable alsa("ALSA_CONFIG_PATH", slow);
    pc::VirtualClock clock;
    CountingBell bell;
    auto making = std::async(std::launch::async,
                             [&] { return make_sound(SoundMode::pcm, false, bell, clock); });
    // A bound on a hang, not a time: until the FIFO is read the device cannot open.
    const bool returned = making.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    std::atomic<bool> read_to_end = false;
    std::thread device([&] {
        const int fd = open(fifo.c_str(), O_RDONLY);
        char buffer[4096];
        while (fd >= 0 && read(fd, buffer, sizeof buffer) > 0) {
        }
        close(fd);
        read_to_end = true;
    });
    std::unique_ptr<pc::SoundSink> sink = making.get();
    EXPECT_TRUE(returned) << "the sink waited for its device to open";
    sink->speaker_on(1000);
    sink->speaker_off();
    sink.reset();  // the device closes: the reader sees the FIFO's end
    // Should the device never have opened, the reader still waits for a writer: one that
    // comes and goes lets it end.
    while (!read_to_end) {
        const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) {
            close(writer);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    device.join();
    EXPECT_EQ(bell.rings, 0);
}
#endif

}  // namespace
}  // namespace voltab::terminal
