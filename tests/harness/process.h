#pragma once

// The one way the tests and the benchmarks start a process and end it: its program, its
// environment, working directory and standard streams (/dev/null, a log, a pipe, a descriptor
// of ours), a process group or a terminal of its own, another mount namespace. Every wait has a
// limit, and the object that started a process ends it: SIGTERM, then SIGKILL after a grace.

#include <sys/types.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace voltab::harness {

using Clock = std::chrono::steady_clock;

namespace detail {
struct ChildPlan;
class ChildEnds;
// Whole milliseconds, rounded up, of a wait that may be over already (0 then): what poll takes.
int ceil_ms(Clock::duration d);
}  // namespace detail

// How long an ending process may take after SIGTERM before it gets SIGKILL.
inline constexpr std::chrono::milliseconds default_grace{5000};
// How long a killed process may take to go; one stuck in the kernel (a call on a dead share
// that only its server can end) is told of and left after that.
inline constexpr std::chrono::milliseconds kill_wait{10000};
// What a command run to its end may take, unless its caller says otherwise.
inline constexpr std::chrono::milliseconds command_limit{60000};

// Where one of a process's standard streams goes.
struct Stream {
    enum class Kind {
        null,         // /dev/null
        inherit,      // ours
        descriptor,   // a descriptor of ours
        file,         // a file, made when missing
        pipe,         // a pipe whose other end we keep
        same_as_out,  // standard error only: where standard output goes
    };
    Kind kind = Kind::null;
    int fd = -1;
    std::filesystem::path path{};
    bool append = false;  // a file appended to, else truncated

    static Stream null() { return {}; }
    static Stream inherit() { return {Kind::inherit}; }
    static Stream descriptor(int fd) { return {Kind::descriptor, fd}; }
    static Stream file(std::filesystem::path path, bool append = false) {
        return {Kind::file, -1, std::move(path), append};
    }
    static Stream pipe() { return {Kind::pipe}; }
    static Stream same_as_out() { return {Kind::same_as_out}; }
};

// A pseudo-terminal's size.
struct TerminalSize {
    int rows = 25;
    int columns = 80;
};

struct Spawn {
    // argv[0] without a '/' is looked for on this process's PATH.
    std::vector<std::string> argv{};
    // Exactly these variables; nothing: this process's own.
    std::optional<std::vector<std::string>> env{};
    // Empty: this process's.
    std::filesystem::path cwd{};
    Stream in = Stream::null();
    Stream out = Stream::null();
    Stream err = Stream::null();
    // A process group of its own, signalled as one: what it starts ends with it.
    bool own_group = false;
    // A pseudo-terminal of its own of this size, its controlling terminal and all three
    // standard streams (`in`, `out` and `err` are not used); we keep the other side.
    std::optional<TerminalSize> terminal{};
    // A descriptor of the mount namespace to run it in; -1: ours.
    int mount_namespace = -1;
    // What end() gives it between SIGTERM and SIGKILL; 0: SIGKILL at once.
    std::chrono::milliseconds grace = default_grace;
};

// How a process ended.
struct Exit {
    int code = -1;    // its exit status; -1 when a signal ended it
    int signal = 0;   // the signal that ended it, or 0
    double ms = 0.0;  // from its start to the moment its end was seen

    // As a shell tells it: the exit status, or 128 + the signal.
    int status() const { return signal != 0 ? 128 + signal : code; }
};

class Process {
  public:
    Process() = default;
    explicit Process(const Spawn& how);
    // Ends it (end()) and closes our ends of its pipes and terminal.
    ~Process();
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool started() const { return pid_ > 0; }
    // Why it did not start ("cannot start ARGV0: ..."), or empty.
    const std::string& error() const { return error_; }
    pid_t pid() const { return pid_; }
    const std::string& name() const { return name_; }
    // Taken just before it was made (its terminal opened, the fork).
    Clock::time_point start_time() const { return start_; }

    // Our side of its terminal, and our ends of its pipes; -1 where it has none.
    int terminal() const { return terminal_; }
    int in_pipe() const { return in_pipe_; }
    int out_pipe() const { return out_pipe_; }
    int err_pipe() const { return err_pipe_; }
    // Our end of a pipe closed (the process reads the end of its input).
    void close_pipe(int& end);
    void close_in_pipe() { close_pipe(in_pipe_); }
    void close_out_pipe() { close_pipe(out_pipe_); }
    void close_err_pipe() { close_pipe(err_pipe_); }

    // It has not ended yet (it may be stopped); once it has, it is reaped.
    bool running();
    // Its end, waiting for it at most `limit`; nothing while it still runs then.
    std::optional<Exit> wait(std::chrono::milliseconds limit);
    // How it ended, once that has been seen.
    const std::optional<Exit>& exit() const { return exit_; }

    // A signal to it, or to its group when it has one of its own; false once it has ended.
    bool signal(int sig);
    // A signal to it alone.
    bool signal_process(int sig);
    // Ends it: SIGTERM (and SIGCONT, for one that is stopped), SIGKILL after `grace`, and at
    // most `killed_wait` more for it to go. False when it is still there: it is told on stderr
    // and left (a process stuck in the kernel outlives any signal until its call comes back).
    bool end(std::chrono::milliseconds grace, std::chrono::milliseconds killed_wait = kill_wait);
    bool end() { return end(grace_); }
    // Forgotten without being ended or waited for.
    void release();

  private:
    bool plan_streams(const Spawn& how, detail::ChildPlan& plan, std::array<std::string, 3>& paths,
                      detail::ChildEnds& ends);
    bool open_terminal(TerminalSize size, detail::ChildPlan& plan, detail::ChildEnds& ends);
    void close_all();
    std::optional<Exit> reaped(int status);

    pid_t pid_ = -1;
    int done_ = -1;  // a pidfd: readable once it has ended
    bool group_ = false;
    std::chrono::milliseconds grace_ = default_grace;
    std::string name_;
    std::string error_;
    Clock::time_point start_{};
    std::optional<Exit> exit_;
    int terminal_ = -1;
    int in_pipe_ = -1;
    int out_pipe_ = -1;
    int err_pipe_ = -1;
};

// A command run to its end, what it printed collected.
struct ProcessResult {
    int status = -1;  // the exit status, or 128 + the signal; -1 when it did not start or end
    double ms = 0.0;  // from its start to its end, or to its kill at the limit
    std::string out;
    std::string err;
};

// What a command said, without its trailing line ends and blanks: for a message of ours.
std::string trimmed(std::string text);

// Runs `how` to its end in a process group of its own, collecting standard output and error
// where they are pipes. One still running after `limit` is killed, its group with it: status
// -1, and its standard error says so.
ProcessResult run(Spawn how, std::chrono::milliseconds limit = command_limit);

// The first executable `name` on this process's PATH.
std::optional<std::string> find_on_path(const std::string& name);

// The variables of this process, without those named in `drop`.
std::vector<std::string> inherited_environment(const std::vector<std::string>& drop);

// The strings as the null-ended array of pointers that exec takes; valid while `strings` is.
std::vector<char*> c_strings(const std::vector<std::string>& strings);

}  // namespace voltab::harness
