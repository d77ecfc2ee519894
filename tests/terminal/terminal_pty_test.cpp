#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/terminal/terminal.h"
#include "tests/support/headless.h"
#include "tests/support/temp_dir.h"
#include "tests/terminal/sgr_reading.h"

namespace voltab::terminal {
namespace {

using std::chrono::milliseconds;

// A pseudo-terminal of a given size whose output is collected by a thread, so that the
// terminal never blocks writing to it.
class Pty {
  public:
    Pty(unsigned short rows, unsigned short columns) {
        winsize ws{rows, columns, 0, 0};
        if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) {
            ADD_FAILURE() << "no pty";
            return;
        }
        reader_ = std::thread([this] { collect(); });
    }
    ~Pty() {
        done_ = true;
        if (reader_.joinable()) {
            reader_.join();
        }
        close(slave_);
        close(master_);
    }
    int slave() const { return slave_; }
    void type(std::string_view bytes) {
        [[maybe_unused]] ssize_t n = write(master_, bytes.data(), bytes.size());
    }
    // Types `bytes` and waits (5 s at most) until they are there to be read, all of them:
    // for a test whose terminal is not reading at the time.
    void resize(unsigned short rows, unsigned short columns) {
        winsize ws{rows, columns, 0, 0};
        ioctl(slave_, TIOCSWINSZ, &ws);  // the kernel sends SIGWINCH to the foreground group
    }
    // Types `bytes` once the output shows `text` (input typed earlier may be flushed when the
    // terminal switches modes).
    std::thread type_when_shown(std::string text, std::string bytes) {
        return std::thread([this, text, bytes] {
            for (int i = 0; i < 500; ++i) {
                {
                    std::lock_guard lock(mutex_);
                    if (output_.find(text) != std::string::npos) {
                        break;
                    }
                }
                std::this_thread::sleep_for(milliseconds(10));
            }
            type(bytes);
        });
    }
    // Everything written so far, once it holds `text` after position `from` (or after 5 s).
    std::string output_with(std::string_view text, size_t from = 0) {
        for (int i = 0; i < 500; ++i) {
            {
                std::lock_guard lock(mutex_);
                if (output_.size() >= from && output_.find(text, from) != std::string::npos) {
                    return output_;
                }
            }
            std::this_thread::sleep_for(milliseconds(10));
        }
        std::lock_guard lock(mutex_);
        return output_;
    }
    // Everything written so far, once a bell rung after position `from` has arrived (5 s at
    // most): the pty hands over bytes in the order they were written, so all that was written
    // before the bell has come too.
    std::optional<std::string> through_bell(size_t from) {
        for (int i = 0; i < 500; ++i) {
            {
                std::lock_guard lock(mutex_);
                if (auto at = bell_after(output_, from)) {
                    return output_.substr(0, *at + 1);
                }
            }
            std::this_thread::sleep_for(milliseconds(10));
        }
        return std::nullopt;
    }
    // Everything the terminal has written so far: it rings its bell, and this waits for it.
    std::string everything_written(Terminal& t) {
        size_t from = 0;
        {
            std::lock_guard lock(mutex_);
            from = output_.size();
        }
        t.ring();
        if (auto out = through_bell(from)) {
            return *out;
        }
        ADD_FAILURE() << "the bell never came";
        std::lock_guard lock(mutex_);
        return output_;
    }
    // Where the first bell rung at or after `from` stands: a BEL that does not end an
    // operating system command (ncurses ends its palette reset, ESC ] 104, with one).
    static std::optional<size_t> bell_after(const std::string& text, size_t from) {
        for (size_t at = text.find('\a', from); at != std::string::npos;
             at = text.find('\a', at + 1)) {
            size_t esc = text.rfind('\x1b', at);
            bool ends_command = esc != std::string::npos && esc + 1 < at && text[esc + 1] == ']' &&
                                text.find('\a', esc) == at;
            if (!ends_command) {
                return at;
            }
        }
        return std::nullopt;
    }

  private:
    void collect() {
        char buffer[4096];
        while (!done_) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0) {
                continue;
            }
            ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) {
                return;
            }
            std::lock_guard lock(mutex_);
            output_.append(buffer, size_t(n));
        }
    }

    int master_ = -1;
    int slave_ = -1;
    std::thread reader_;
    std::atomic<bool> done_{false};
    std::mutex mutex_;
    std::string output_;
};

// Runs `rescue` if the test is not done within `limit`: for a wait in the terminal that has
// no limit of its own, so that a fault ends the test instead of hanging it.
class Watchdog {
  public:
    Watchdog(std::chrono::seconds limit, std::function<void()> rescue)
        : thread_([this, limit, rescue = std::move(rescue)] {
              std::unique_lock lock(mutex_);
              if (!done_changed_.wait_for(lock, limit, [this] { return done_; })) {
                  rescue();
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_changed_.notify_all();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

  private:
    std::mutex mutex_;
    std::condition_variable done_changed_;
    bool done_ = false;
    std::thread thread_;
};

// An environment variable set for the test and put back after it.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// The terminal takes its characters from the locale the environment names, as the program
// does: UTF-8 unless a test says otherwise, whatever the environment the tests run in.
class TerminalOnPty : public testing::Test {
  protected:
    void TearDown() override { std::setlocale(LC_CTYPE, "C"); }

    ScopedVariable locale_{"LC_ALL", "C.UTF-8"};
};

void put(pc::Pc& pc, int index, uint8_t ch, uint8_t attr) {
    pc.memory.write16(pc::seg::color_video, uint16_t(index * 2), uint16_t(ch | (attr << 8)));
}

TerminalOptions on(const Pty& pty) {
    return TerminalOptions{pty.slave(), pty.slave(), "xterm-256color", Palette::cga, ""};
}

TEST_F(TerminalOnPty, ShowsTheScreenReadsKeysAndLeavesTheLastRows) {
    Pty pty(30, 100);  // larger than needed: the screen sits at the top left
    test::HeadlessPc h;
    put(h.pc, 0, 0xC9, 0x1F);  // ╔ bright white on blue
    put(h.pc, 1, 'V', 0x1F);
    Terminal t(h.pc, on(pty));
    std::string error;
    ASSERT_TRUE(t.start(error)) << error;
    std::string shown = pty.output_with("\xe2\x95\x94V");
    EXPECT_NE(shown.find("\x1b[?1049h"), std::string::npos);  // alternate screen
    EXPECT_NE(shown.find("\x1b[1;30r"), std::string::npos);   // ncurses knows the real size
    EXPECT_NE(shown.find("\xe2\x95\x94"), std::string::npos);

    // Ctrl-C, Ctrl-S and Ctrl-Z are keys in raw mode; F1 from terminfo's SS3 form.
    pty.type("\x03\x13\x1a\x1bOP\xc3\xa4");
    std::vector<pc::Keystroke> keys;
    while (keys.size() < 5) {
        auto k = t.wait(std::chrono::seconds(2));
        ASSERT_TRUE(k) << "keys so far: " << keys.size();
        keys.push_back(*k);
    }
    std::vector<pc::Keystroke> want = {{46, 3}, {31, 19}, {44, 26}, {59, 0}, {0, 132}};
    EXPECT_EQ(keys, want);
    EXPECT_FALSE(t.poll());

    // A change of one cell sends little.
    size_t before = pty.everything_written(t).size();
    put(h.pc, 2, 'X', 0x1F);
    t.present(pc::Showing::now);
    std::string after = pty.everything_written(t).substr(before);
    after.pop_back();  // the bell
    EXPECT_NE(after.find('X'), std::string::npos);
    EXPECT_LT(after.size(), 64u);

    t.finish(1);
    std::string ended = pty.output_with("\xe2\x95\x94VX", before);
    EXPECT_NE(ended.find("\x1b[?1049l"), std::string::npos);
    EXPECT_NE(ended.rfind("\xe2\x95\x94VX"), std::string::npos);
}

// The header's bright white on blue and grey on black, as each terminal is told them: direct
// colour in the semicolon form every truecolor terminal reads, whatever form the description
// gives (xterm-direct's is 48:2::0:0:170). The terminal's palette is never set (OSC 4) nor
// reset (OSC 104), so the shell's colours stay its own.
TEST_F(TerminalOnPty, ColoursAsTheTerminalCanShowThemWithItsPaletteLeftAlone) {
    struct Case {
        const char* term;
        const char* colorterm;
        Palette palette;
        std::string header;  // 'V' in bright white on blue
        std::string grey;    // 'g' in light grey on black
        std::string final_header;
    };
    const Case cases[] = {
        {"xterm-256color", "", Palette::cga, "\x1b[38;5;231m\x1b[48;5;19mV",
         "\x1b[38;5;248m\x1b[48;5;16mg", "\x1b[0;38;5;231;48;5;19mV"},
        {"xterm-256color", "truecolor", Palette::cga, "\x1b[38;2;255;255;255m\x1b[48;2;0;0;170mV",
         "\x1b[38;2;170;170;170m\x1b[48;2;1;1;1mg", "\x1b[0;38;2;255;255;255m\x1b[48;2;0;0;170mV"},
        {"tmux-256color", "24bit", Palette::cga, "\x1b[38;2;255;255;255m\x1b[48;2;0;0;170mV",
         "\x1b[48;2;1;1;1mg", "\x1b[0;38;2;255;255;255m\x1b[48;2;0;0;170mV"},
        // Its colours below 256 are palette entries: blue goes as 0101AA.
        {"xterm-direct256", "", Palette::cga, "\x1b[38;2;255;255;255m\x1b[48;2;1;1;170mV",
         "\x1b[48;2;1;1;1mg", "\x1b[0;38;2;255;255;255m\x1b[48;2;0;0;170mV"},
        {"kitty-direct", "", Palette::cga, "\x1b[38;2;255;255;255m\x1b[48;2;0;0;170mV",
         "\x1b[48;2;1;1;1mg", "\x1b[0;38;2;255;255;255m\x1b[48;2;0;0;170mV"},
        {"xterm-256color", "truecolor", Palette::terminal, "\x1b[97m\x1b[44mV", "\x1b[37m\x1b[40mg",
         "\x1b[0;97;44mV"},
        {"xterm", "", Palette::terminal, "\x1b[37m\x1b[44mV", "\x1b[40mg", "\x1b[0;97;44mV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.term) + " COLORTERM=" + c.colorterm +
                     (c.palette == Palette::cga ? " cga" : " terminal"));
        Pty pty(25, 80);
        test::HeadlessPc h;
        put(h.pc, 0, 'V', 0x1F);
        put(h.pc, 1, 'g', 0x07);
        Terminal t(h.pc, TerminalOptions{pty.slave(), pty.slave(), c.term, c.palette, c.colorterm});
        std::string error;
        ASSERT_TRUE(t.start(error)) << error;
        std::string shown = pty.everything_written(t);
        EXPECT_NE(shown.find(c.header), std::string::npos) << shown;
        EXPECT_NE(shown.find(c.grey), std::string::npos) << shown;
        t.finish(1);
        std::string all = pty.output_with(c.final_header, shown.size());
        EXPECT_NE(all.find(c.final_header, shown.size()), std::string::npos) << all;
        EXPECT_EQ(all.find("\x1b]4;"), std::string::npos);
        EXPECT_EQ(all.find("\x1b]104"), std::string::npos);
        for (const std::string& sgr : sgr_test::sgr_sequences(all)) {
            EXPECT_EQ(sgr.find(':'), std::string::npos) << sgr;
        }
    }
}

// The rows left at the end read on a light theme as on a dark one: as Debian starts xterm
// (TERM=xterm, eight colours, black on white) and on the other terminals, in both palettes,
// every character of them in its own foreground and background; and no SGR of the session,
// the screen's or the last rows', has more than 10 parameters.
TEST_F(TerminalOnPty, TheLastRowsKeepTheirColoursAndNoSgrIsTooLong) {
    struct Case {
        const char* term;
        const char* colorterm;
        Palette palette;
        std::string banner;  // "<<" in bright white on black
    };
    const Case cases[] = {
        {"xterm", "", Palette::cga, "\x1b[0;97;40m<<"},
        {"xterm", "", Palette::terminal, "\x1b[0;97;40m<<"},
        {"xterm-256color", "", Palette::cga, "\x1b[0;38;5;231;48;5;16m<<"},
        {"xterm-256color", "truecolor", Palette::cga, "\x1b[0;38;2;255;255;255m\x1b[48;2;0;0;0m<<"},
        {"tmux-256color", "24bit", Palette::cga, "\x1b[0;38;2;255;255;255m\x1b[48;2;0;0;0m<<"},
        {"xterm-direct256", "", Palette::cga, "\x1b[0;38;2;255;255;255m\x1b[48;2;0;0;0m<<"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.term) + " COLORTERM=" + c.colorterm +
                     (c.palette == Palette::cga ? " cga" : " terminal"));
        Pty pty(25, 80);
        test::HeadlessPc h;
        put(h.pc, 0, '<', 0x0F);
        put(h.pc, 1, '<', 0x0F);
        put(h.pc, 80, 'g', 0x07);
        put(h.pc, 82, 'G', 0x02);
        Terminal t(h.pc, TerminalOptions{pty.slave(), pty.slave(), c.term, c.palette, c.colorterm});
        std::string error;
        ASSERT_TRUE(t.start(error)) << error;
        std::string shown = pty.everything_written(t);
        t.finish(3);
        std::string all = pty.output_with(c.banner, shown.size());
        size_t rows_at = all.find(c.banner, shown.size());
        ASSERT_NE(rows_at, std::string::npos) << all;
        // From the restore on: the last rows, once the screen has gone.
        size_t restored = all.rfind("\x1b[?1049l");
        ASSERT_NE(restored, std::string::npos);
        std::string rows = all.substr(restored + 8);
        EXPECT_EQ(sgr_test::characters_in_default_colours(rows), 0) << rows;
        for (const std::string& sgr : sgr_test::sgr_sequences(all)) {
            EXPECT_LE(sgr_test::sgr_parameter_count(sgr), 10u) << sgr;
        }
    }
}

// `text` without its SGR sequences: the characters and the other controls as they come.
std::string without_sgr(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "\x1b[") == 0) {
            size_t end = text.find_first_of(
                "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~", i + 2);
            if (end != std::string::npos && text[end] == 'm') {
                i = end;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// A Latin-1 locale of the test's own in `dir` (LOCPATH), as this machine may have none
// installed: en_US in ISO-8859-1, made by localedef. Why it could not be made, or empty.
std::string make_latin1_locale(const std::filesystem::path& dir, const std::string& name) {
    const std::string command =
        "localedef -i en_US -f ISO-8859-1 '" + (dir / name).string() + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    if (!std::filesystem::exists(dir / name / "LC_CTYPE")) {
        return "localedef could not make " + name + " (status " + std::to_string(status) +
               "; its sources are Debian's package locales)";
    }
    return {};
}

// A terminal whose locale is not UTF-8 (LANG=C, or Latin-1) gets nothing its character set
// cannot carry, on the screen and in the rows left at the end: the box lines, single and
// double, come from its line-drawing set (xterm's acsc: ESC ( 0, then l q k for the top of a
// box), the shade too; what the set has goes as itself (é and ½ in Latin-1), the rest as the
// nearest ASCII character.
TEST_F(TerminalOnPty, ALocaleThatIsNotUtf8GetsNothingItCannotCarry) {
    struct Case {
        const char* locale;
        std::function<bool(unsigned char)> carried;
        std::string letters;  // é, the shade, the full block, the smiley and ½, as sent
    };
    const std::string latin1 = "en_US.ISO-8859-1";
    const Case cases[] = {
        {"C", [](unsigned char b) { return b < 0x80; }, "e\x1b(0a\x1b(B#o/"},
        {latin1.c_str(), [](unsigned char b) { return b < 0x80 || b >= 0xA0; },
         "\xe9\x1b(0a\x1b(B#o\xbd"},
    };
    test::TempDir locales;
    const std::string why = make_latin1_locale(locales.path(), latin1);
    ScopedVariable locale_path("LOCPATH", locales.path().string());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        if (c.locale == latin1 && !why.empty()) {
            ADD_FAILURE() << "no Latin-1 locale to test with: " << why;
            continue;
        }
        ScopedVariable locale("LC_ALL", c.locale);
        Pty pty(25, 80);
        test::HeadlessPc h;
        const uint8_t top[] = {0xC9, 0xCD, 0xBB, 0x82, 0xB0, 0xDB, 0x01, 0xAB};
        for (int i = 0; i < int(sizeof top); ++i) {
            put(h.pc, i, top[i], 0x1F);
        }
        put(h.pc, 80, 0xBA, 0x1F);  // ║
        put(h.pc, 81, 'Z', 0x1F);
        Terminal t(h.pc, on(pty));
        std::string error;
        ASSERT_TRUE(t.start(error)) << error;
        const std::string shown = pty.everything_written(t);
        const std::string text = without_sgr(shown);
        EXPECT_NE(text.find("\x1b(0lqk\x1b(B" + c.letters), std::string::npos) << text;
        EXPECT_NE(text.find("\x1b(0x\x1b(BZ"), std::string::npos) << text;
        t.finish(2);
        std::string all = pty.output_with("Z\x1b[0m", shown.size());
        const size_t restored = all.rfind("\x1b[?1049l");
        ASSERT_NE(restored, std::string::npos);
        const std::string rows = without_sgr(all.substr(restored));
        EXPECT_NE(rows.find("\x1b(0lqk\x1b(B" + c.letters), std::string::npos) << rows;
        EXPECT_NE(rows.find("\x1b(0x\x1b(BZ"), std::string::npos) << rows;
        for (size_t i = 0; i < all.size(); ++i) {
            if (!c.carried(static_cast<unsigned char>(all[i]))) {
                ADD_FAILURE() << "byte " << int(static_cast<unsigned char>(all[i])) << " at " << i
                              << " of " << all.size();
                break;
            }
        }
    }
}

// The most a frame can be: another colour, blink and glyph at every cell, all in one update.
TEST_F(TerminalOnPty, AFrameThatChangesAtEveryCellArrivesWhole) {
    Pty pty(25, 80);
    test::HeadlessPc h;
    Terminal t(h.pc, on(pty));
    std::string error;
    ASSERT_TRUE(t.start(error)) << error;
    size_t before = pty.everything_written(t).size();
    for (int i = 0; i < 2000; ++i) {
        put(h.pc, i, uint8_t(0xB0 + i % 3), uint8_t(i * 37 + 1));
    }
    put(h.pc, 1999, 'Z', 0x9E);
    t.present(pc::Showing::now);
    std::string frame = pty.output_with("Z", before).substr(before);
    EXPECT_NE(frame.find('Z'), std::string::npos);
    EXPECT_GT(frame.size(), 20000u);
    t.restore();
}

TEST_F(TerminalOnPty, TooSmallShowsBothSizesAndCtrlCEndsThere) {
    Pty pty(20, 60);
    test::HeadlessPc h;
    Terminal t(h.pc, on(pty));
    std::thread typist = pty.type_when_shown("60 x 20", "\x03");
    std::string error;
    try {
        t.start(error);
        ADD_FAILURE() << "start returned";
    } catch (const TerminationRequested& e) {
        EXPECT_EQ(e.signal(), 0);
    }
    typist.join();
    std::string shown = pty.output_with("80 x 25");
    EXPECT_NE(shown.find("80 x 25"), std::string::npos);
    EXPECT_NE(shown.find("60 x 20"), std::string::npos);
    t.restore();
}

TEST_F(TerminalOnPty, TooSmallWaitsForTheResize) {
    Pty pty(24, 80);
    test::HeadlessPc h;
    put(h.pc, 0, 'R', 0x07);
    Terminal t(h.pc, on(pty));
    std::thread resizer([&pty] {
        std::thread shown = pty.type_when_shown("80 x 24", "");
        shown.join();
        pty.resize(25, 80);
        raise(SIGWINCH);
    });
    std::string error;
    EXPECT_TRUE(t.start(error)) << error;
    resizer.join();
    EXPECT_NE(pty.output_with("R").rfind('R'), std::string::npos);
    t.restore();
}

// The window made too small while the screen is up, a key typed before the terminal looks
// again: Esc or Ctrl-C there ends the program; any other key, an Esc sequence included, is
// dropped, the message stays until the window is large again, and then the screen is back.
TEST_F(TerminalOnPty, KeysWhileTheSizeMessageShows) {
    struct Case {
        const char* name;
        std::string bytes;
        bool ends;
    };
    const Case cases[] = {
        {"a letter", "x", false}, {"Enter", "\r", false}, {"Up, an Esc sequence", "\x1b[A", false},
        {"F1", "\x1bOP", false},  {"Esc", "\x1b", true},  {"Ctrl-C", "\x03", true},
    };
    const std::string message = "This one is 60 x 20.";
    const std::string corner = "\xe2\x95\x94";  // the screen's top left cell
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pty pty(25, 80);
        test::HeadlessPc h;
        put(h.pc, 0, 0xC9, 0x1F);
        Terminal t(h.pc, on(pty));
        std::string error;
        ASSERT_TRUE(t.start(error)) << error;
        pty.output_with(corner);
        pty.resize(20, 60);
        raise(SIGWINCH);
        // Typed after the resize came and before the terminal handles it: the terminal reads
        // it meanwhile, and it is decoded only inside the wait for the size.
        pty.type(c.bytes);
        // The message waits for ever: past 10 s the window grows and Esc is pressed.
        Watchdog watchdog(std::chrono::seconds(10), [&pty] {
            pty.resize(25, 80);
            raise(SIGWINCH);
            pty.type("\x1b");
        });
        if (c.ends) {
            EXPECT_THROW(t.wait(std::chrono::seconds(5)), TerminationRequested);
            EXPECT_NE(pty.output_with(message).find(message), std::string::npos);
            t.restore();
            continue;
        }
        // Once the message shows, the window grows again; once the screen is back, a key.
        std::thread user([&] {
            size_t shown = pty.output_with(message).find(message);
            pty.resize(25, 80);
            raise(SIGWINCH);
            pty.output_with(corner, shown);
            pty.type("y");
        });
        std::optional<pc::Keystroke> k;
        try {
            k = t.wait(std::chrono::seconds(5));
        } catch (const TerminationRequested&) {
            ADD_FAILURE() << "the key ended the program";
        }
        user.join();
        EXPECT_EQ(k, (pc::Keystroke{21, 'y'})) << "the key typed over the message is dropped";
        std::string shown = pty.output_with(corner);
        size_t at = shown.find(message);
        ASSERT_NE(at, std::string::npos);
        EXPECT_NE(shown.find(corner, at), std::string::npos) << "the screen is back";
        t.restore();
    }
}

// A window made small and large again before the terminal looks (the program was waiting
// on a drive, say) has its old size and none of its old cells: the whole screen goes again,
// at the next frame or at once when the resize cuts a wait on the host short.
TEST_F(TerminalOnPty, AResizeBackToTheSameSizeSendsTheWholeScreen) {
    struct Case {
        const char* name;
        std::function<void(Terminal&)> look;
    };
    const Case cases[] = {
        {"the next frame", [](Terminal& t) { t.present(pc::Showing::when_due); }},
        {"a wait on the host", [](Terminal& t) { t.check_attention(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pty pty(25, 80);
        test::HeadlessPc h;
        put(h.pc, 0, 'Q', 0x07);
        Terminal t(h.pc, on(pty));
        std::string error;
        ASSERT_TRUE(t.start(error)) << error;
        size_t before = pty.everything_written(t).size();
        pty.resize(10, 40);
        pty.resize(25, 80);
        raise(SIGWINCH);
        c.look(t);
        std::string after = pty.everything_written(t).substr(before);
        EXPECT_NE(after.find("\x1b[H\x1b[2J"), std::string::npos) << "cleared";
        EXPECT_NE(after.find('Q'), std::string::npos) << "a cell that did not change, sent again";
        t.restore();
    }
}

// The keypad in application mode while the screen is the program's (xterm's keypad_xmit,
// ESC [ ? 1 h ESC =), in its normal mode while a child has the terminal and after the end.
TEST_F(TerminalOnPty, HandoverRestoresNormalModeAndTakesTheScreenBack) {
    const std::string keypad_xmit = "\x1b[?1h\x1b=";
    const std::string keypad_local = "\x1b[?1l\x1b>";
    Pty pty(25, 80);
    test::HeadlessPc h;
    put(h.pc, 0, 'Q', 0x07);
    Terminal t(h.pc, on(pty));
    std::string error;
    ASSERT_TRUE(t.start(error)) << error;
    EXPECT_NE(pty.output_with(keypad_xmit).find(keypad_xmit), std::string::npos);
    size_t started = pty.everything_written(t).size();
    t.release();
    const std::string released = pty.output_with(keypad_local, started);
    EXPECT_NE(released.find(keypad_local, started), std::string::npos);
    termios modes{};
    tcgetattr(pty.slave(), &modes);
    EXPECT_TRUE(modes.c_lflag & ICANON);
    EXPECT_TRUE(modes.c_lflag & ECHO);
    size_t before = released.size();
    t.reclaim();
    tcgetattr(pty.slave(), &modes);
    EXPECT_FALSE(modes.c_lflag & ICANON);
    EXPECT_FALSE(modes.c_lflag & ISIG);
    EXPECT_NE(pty.output_with("Q", before).substr(before).find('Q'), std::string::npos);  // redrawn
    EXPECT_NE(pty.output_with(keypad_xmit, before).find(keypad_xmit, before), std::string::npos);
    size_t reclaimed = pty.everything_written(t).size();
    t.restore();
    tcgetattr(pty.slave(), &modes);
    EXPECT_TRUE(modes.c_lflag & ISIG);
    EXPECT_NE(pty.output_with(keypad_local, reclaimed).find(keypad_local, reclaimed),
              std::string::npos);
}

// The speaker as the bell rings the terminal's bell while the screen is ours; while a child
// program has the terminal, it stays quiet there.
TEST_F(TerminalOnPty, TheSpeakerAsTheBellRingsTheTerminal) {
    Pty pty(25, 80);
    test::HeadlessPc h;
    Terminal t(h.pc, on(pty));
    std::string error;
    ASSERT_TRUE(t.start(error)) << error;
    auto speaker = make_sound(SoundMode::bell, false, t, h.clock);
    size_t before = pty.everything_written(t).size();
    speaker->speaker_on(1000);
    speaker->speaker_off();
    auto rung = pty.through_bell(before);
    ASSERT_TRUE(rung) << "no bell on the terminal";

    t.release();
    h.clock.advance(BellSink::min_gap);
    speaker->speaker_on(1000);
    speaker->speaker_off();
    put(h.pc, 0, 'R', 0x07);
    t.reclaim();
    pty.output_with("R", rung->size());  // the screen is back, after anything rung before
    std::string after = pty.everything_written(t).substr(rung->size());
    after.pop_back();  // the bell that marks the end
    EXPECT_FALSE(Pty::bell_after(after, 0)) << "a bell while the child had the terminal";
    t.restore();
}

TEST_F(TerminalOnPty, SigtermMakesTheKeySourceThrow) {
    Pty pty(25, 80);
    test::HeadlessPc h;
    Terminal t(h.pc, on(pty));
    std::string error;
    ASSERT_TRUE(t.start(error)) << error;
    raise(SIGTERM);
    EXPECT_THROW(t.wait(milliseconds(500)), TerminationRequested);
    t.restore();
}

}  // namespace
}  // namespace voltab::terminal
