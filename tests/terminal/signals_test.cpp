#include "platform/terminal/signals.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/terminal/input_reader.h"
#include "platform/terminal/tty_modes.h"

namespace voltab::terminal {
namespace {

// What the terminal writes to put itself back: attributes off, cursor on, normal screen.
const std::string reset = "\x1b(B\x1b[m\x1b[?25h\x1b[?1049l";

// A pseudo-terminal whose slave stands for the program's terminal, in the shell's modes.
class Tty {
  public:
    Tty() {
        if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
            ADD_FAILURE() << "no pty";
        }
        tcgetattr(slave_, &shell_modes_);
    }
    ~Tty() {
        close(slave_);
        close(master_);
    }
    Tty(const Tty&) = delete;
    Tty& operator=(const Tty&) = delete;

    int slave() const { return slave_; }
    const termios& shell_modes() const { return shell_modes_; }

    // What came out of the terminal, once it holds `text` (or after 5 s).
    std::string output_with(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (output_.find(text) == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 10) > 0) {
                char buffer[256];
                ssize_t n = read(master_, buffer, sizeof buffer);
                if (n <= 0) {
                    break;
                }
                output_.append(buffer, size_t(n));
            }
        }
        return output_;
    }

    // Canonical input, echo and signal keys on: the shell can use the terminal again.
    bool in_shell_modes() const {
        termios now{};
        tcgetattr(slave_, &now);
        const tcflag_t shell_flags = ICANON | ECHO | ISIG;
        return (now.c_lflag & shell_flags) == (shell_modes_.c_lflag & shell_flags);
    }

  private:
    int master_ = -1;
    int slave_ = -1;
    termios shell_modes_{};
    std::string output_;
};

// The program as it runs with the screen up: signals taken over, the crash restore prepared,
// the terminal in raw mode. `first` is an end request already received (0: none), `then` the
// signal that follows. Only the child of a death test runs this.
[[noreturn]] void run_and_signal(const Tty& tty, int first, int then) {
    SignalHub hub;
    std::string error;
    if (!hub.install(error)) {
        std::fprintf(stderr, "no signal hub: %s\n", error.c_str());
        std::_Exit(1);
    }
    hub.set_crash_restore(tty.slave(), reset, tty.slave(), tty.shell_modes());
    termios raw = tty.shell_modes();
    cfmakeraw(&raw);
    tcsetattr(tty.slave(), TCSANOW, &raw);
    if (first != 0) {
        raise(first);
        // Still here: the request waits for the program to end in its own time.
        std::fprintf(stderr, "asked to end by signal %d\n", hub.termination_signal());
    }
    if (then == SIGABRT) {
        std::abort();
    }
    raise(then);
    std::_Exit(0);
}

// A second end request while the first is still being handled ends the program at once, and
// so does a crash; either way the terminal is put back for the shell first.
TEST(SignalHubDeathTest, GoingNowRestoresTheTerminal) {
    struct Case {
        const char* name;
        int first;  // 0: none
        int then;
    };
    const Case cases[] = {
        {"SIGTERM twice", SIGTERM, SIGTERM},       {"SIGINT twice", SIGINT, SIGINT},
        {"SIGINT after SIGTERM", SIGTERM, SIGINT}, {"abort", 0, SIGABRT},
        {"segmentation fault", 0, SIGSEGV},        {"crash while ending", SIGTERM, SIGSEGV},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tty tty;
        const std::string said =
            c.first ? "asked to end by signal " + std::to_string(c.first) : std::string();
        EXPECT_EXIT(run_and_signal(tty, c.first, c.then), testing::KilledBySignal(c.then), said);
        EXPECT_NE(tty.output_with(reset).find(reset), std::string::npos);
        EXPECT_TRUE(tty.in_shell_modes());
    }
}

// Calls `done` until it is true, waiting in between for `fd` to be readable: 5 s at most in
// all. Whether `done` came true.
template <class Done>
bool poll_until(int fd, Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, int(left.count()));
    }
    return true;
}

// Everything the reader has taken once `wanted` bytes have come (5 s at most).
std::string read_by(InputReader& reader, size_t wanted) {
    std::string got;
    poll_until(reader.wake_fd(), [&] {
        std::vector<InputReader::Arrival> arrivals;
        reader.take(arrivals);
        for (const auto& a : arrivals) {
            got += a.bytes;
        }
        return got.size() >= wanted;
    });
    return got;
}

// The terminal's suspend key, which raw mode delivers as a byte (Ctrl-Z), is no input: the
// reader takes it out and asks for a stop as the terminal would, whatever the program does
// meanwhile; the keys around it stay, in their order. Without a suspend key it is a key.
TEST(SuspendKey, IsAStopRequestAndNoInput) {
    struct Case {
        const char* name;
        std::optional<char> key;
        std::string read;
        bool stop;
    };
    const Case cases[] = {
        {"Ctrl-Z the suspend key", '\x1a', "ab", true},
        {"no suspend key (no job control)", std::nullopt,
         "a\x1a"
         "b",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SignalHub hub;
        std::string error;
        ASSERT_TRUE(hub.install(error)) << error;
        ASSERT_TRUE(hub.catches_stop()) << "a stop would stop the test";
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        InputReader reader;
        ASSERT_TRUE(reader.start(fds[0], c.key, error)) << error;
        ASSERT_EQ(write(fds[1],
                        "a\x1a"
                        "b",
                        3),
                  3);
        EXPECT_EQ(read_by(reader, c.read.size()), c.read);
        // The reader raises the stop after handing over the keys around it. Without a suspend
        // key the byte is input (read above), and no stop is asked for.
        const bool stop = c.stop
                              ? poll_until(hub.wake_fd(), [&] { return hub.take_stop_request(); })
                              : hub.take_stop_request();
        EXPECT_EQ(stop, c.stop);
        reader.stop();
        close(fds[0]);
        close(fds[1]);
    }
}

// The shell's suspend character stops the program only as a job nobody waits for: under a
// shell function that reads the cwd file afterwards, a stop would end the function and lose
// the directory change, so Ctrl-Z is a key there, as without job control.
TEST(SuspendKey, IsTheShellsForAJobNobodyWaitsFor) {
    termios shell{};
    shell.c_lflag = ISIG;
    shell.c_cc[VSUSP] = '\x1a';
    termios no_signals = shell;
    no_signals.c_lflag = 0;
    termios disabled = shell;
    disabled.c_cc[VSUSP] = _POSIX_VDISABLE;
    struct Case {
        const char* name;
        const termios& modes;
        bool job;
        bool answer_awaited;
        std::optional<char> key;
    };
    const Case cases[] = {
        {"a job", shell, true, false, '\x1a'},
        {"a job under the shell function (cwd file)", shell, true, true, std::nullopt},
        {"no job control", shell, false, false, std::nullopt},
        {"no job control, cwd file", shell, false, true, std::nullopt},
        {"signal keys off", no_signals, true, false, std::nullopt},
        {"suspend character disabled", disabled, true, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(suspend_key_of(c.modes, c.job, c.answer_awaited), c.key);
    }
}

// SIGTSTP ignored by whoever started the program stays ignored: no stop request comes.
TEST(SuspendKey, AnIgnoredStopSignalIsLeftSo) {
    signal(SIGTSTP, SIG_IGN);
    {
        SignalHub hub;
        std::string error;
        ASSERT_TRUE(hub.install(error)) << error;
        EXPECT_FALSE(hub.catches_stop());
        raise(SIGTSTP);
        EXPECT_FALSE(hub.take_stop_request());
    }
    struct sigaction now {};
    sigaction(SIGTSTP, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    signal(SIGTSTP, SIG_DFL);
}

void count_signal(int) {}

// A handler the system refuses (SIGKILL cannot be caught) is named, and the handlers set
// before it are put back: nothing is left half taken over.
TEST(SignalHandlers, ARefusedSignalIsNamedAndTheOthersPutBack) {
    struct sigaction previous[NSIG] {};
    const int signals[] = {SIGUSR1, SIGKILL};
    std::string error;
    EXPECT_FALSE(set_handlers(signals, count_signal, 0, previous, error));
    EXPECT_EQ(error, "cannot handle SIGKILL: Invalid argument");
    struct sigaction now {};
    sigaction(SIGUSR1, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

}  // namespace
}  // namespace voltab::terminal
