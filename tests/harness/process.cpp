/*
 * Starts a child program with its streams on pipes, files, descriptors or a terminal, and follows
 * it until it has been reaped or given up. The constructor turns a Spawn into a plan of raw
 * pointers and descriptors, hands it to start_child() and keeps the parent's ends. wait() and
 * running() both reap the child and record its end in exit_, after which no signal is sent to its
 * pid. The destructor and move assignment go through end(), which escalates from SIGTERM to
 * SIGKILL.
 */
#include "tests/harness/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>
#include <utility>

#include "tests/harness/child_start.h"

extern char** environ;

namespace voltab::harness {
namespace {

constexpr const char* default_path = "/usr/bin:/bin";
constexpr std::chrono::milliseconds fallback_poll{1};  // without a pidfd

void close_fd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

double ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The check for a regular file matters because a directory can pass the X_OK test too.
bool executable_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

// Rounds up, so that a poll with 0.2 ms left waits 1 ms instead of spinning with a timeout of 0. A
// time already past gives 0, never a negative number, which poll would take as "wait forever".
int detail::ceil_ms(Clock::duration d) {
    if (d <= Clock::duration::zero()) {
        return 0;
    }
    return int(std::ceil(std::chrono::duration<double, std::milli>(d).count()));
}

std::optional<std::string> find_on_path(const std::string& name) {
    if (name.empty()) {
        return std::nullopt;
    }
    if (name.find('/') != std::string::npos) {
        return executable_file(name) ? std::optional(name) : std::nullopt;
    }
    // An unset PATH falls back to default_path, while one set to an empty string finds nothing.
    const char* path = std::getenv("PATH");
    std::string_view dirs = path != nullptr ? path : default_path;
    while (!dirs.empty()) {
        size_t end = dirs.find(':');
        std::string_view dir = dirs.substr(0, end);
        dirs = end == std::string_view::npos ? std::string_view() : dirs.substr(end + 1);
        if (dir.empty()) {
            continue;
        }
        std::string candidate = std::string(dir) + "/" + name;
        if (executable_file(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::vector<std::string> inherited_environment(const std::vector<std::string>& drop) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string_view entry(*e);
        bool dropped = false;
        for (const auto& name : drop) {
            // The '=' must follow right after the name: dropping "PATH" removes "PATH=/bin" but
            // keeps "PATHEXT=x". The size test comes first so that the index stays inside the
            // entry.
            if (entry.size() > name.size() && entry.substr(0, name.size()) == name &&
                entry[name.size()] == '=') {
                dropped = true;
            }
        }
        if (!dropped) {
            env.emplace_back(entry);
        }
    }
    return env;
}

// The pointers borrow from `strings`, which must outlive the result and stay unchanged. The
// closing null is what exec takes as the end of the list.
std::vector<char*> c_strings(const std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (const auto& s : strings) {
        out.push_back(const_cast<char*>(s.c_str()));
    }
    out.push_back(nullptr);
    return out;
}

// The child's ends of its pipes and terminal, closed here once it has them.
class detail::ChildEnds {
  public:
    // Covers the constructor's early returns, where close() was not reached.
    ~ChildEnds() { close(); }
    void add(int fd) { fds_.push_back(fd); }
    void close() {
        for (int& fd : fds_) {
            close_fd(fd);
        }
        fds_.clear();
    }

  private:
    std::vector<int> fds_;
};

// A failure throws nothing here: it leaves its reason in error_ and no child to wait for.
Process::Process(const Spawn& how) : group_(how.own_group), grace_(how.grace) {
    if (how.argv.empty()) {
        error_ = "cannot start a process without a program";
        return;
    }
    name_ = how.argv[0];
    // A path is run as it is, and exec tells what is wrong with it.
    std::optional<std::string> program =
        name_.find('/') != std::string::npos ? std::optional(name_) : find_on_path(name_);
    if (!program) {
        error_ = "cannot start " + name_ + ": " + std::strerror(ENOENT);
        return;
    }
    // The plan only points into argv, envp, cwd and paths, so these locals have to live until
    // start_child() has returned.
    std::vector<char*> argv = c_strings(how.argv);
    std::vector<char*> envp = how.env ? c_strings(*how.env) : std::vector<char*>{};
    const std::string cwd = how.cwd.string();
    detail::ChildPlan plan;
    plan.program = program->c_str();
    plan.argv = argv.data();
    plan.envp = how.env ? envp.data() : environ;
    plan.cwd = cwd.empty() ? nullptr : cwd.c_str();
    plan.own_group = how.own_group;
    plan.mount_namespace = how.mount_namespace;

    std::array<std::string, 3> paths;
    detail::ChildEnds ends;
    if (!how.terminal && !plan_streams(how, plan, paths, ends)) {
        return;
    }
    start_ = Clock::now();
    if (how.terminal && !open_terminal(*how.terminal, plan, ends)) {
        return;
    }
    detail::Started child = detail::start_child(plan);
    // Our copies of the child's ends must go: while we held the write end of its output pipe,
    // reading that pipe would never reach end of file.
    ends.close();
    if (child.pid < 0) {
        error_ = "cannot start " + name_ + ": " + child.failure;
        close_all();
        return;
    }
    pid_ = child.pid;
    // A pidfd becomes readable when the process ends, which lets wait() sleep in poll. Where it
    // cannot be had, done_ is negative and wait() polls with waitpid instead.
    done_ = int(::syscall(SYS_pidfd_open, pid_, 0));
}

bool Process::plan_streams(const Spawn& how, detail::ChildPlan& plan,
                           std::array<std::string, 3>& paths, detail::ChildEnds& ends) {
    const std::array<const Stream*, 3> streams{&how.in, &how.out, &how.err};
    for (size_t i = 0; i < streams.size(); ++i) {
        const Stream& s = *streams[i];
        detail::StreamPlan& p = plan.streams[i];
        // Only the error stream (index 2) can follow the output; asked of another stream, it
        // becomes the null kind.
        p.kind = s.kind == Stream::Kind::same_as_out && i != 2 ? Stream::Kind::null : s.kind;
        if (s.kind == Stream::Kind::descriptor) {
            p.fd = s.fd;
        } else if (s.kind == Stream::Kind::file) {
            // Kept in the caller's array because the plan stores just the pointer, which is used
            // after this method has returned.
            paths[i] = s.path.string();
            p.path = paths[i].c_str();
            p.flags = i == 0 ? O_RDONLY : O_WRONLY | O_CREAT | (s.append ? O_APPEND : O_TRUNC);
        } else if (s.kind == Stream::Kind::pipe) {
            int pipe_ends[2];
            // Close-on-exec keeps these descriptors from leaking into other programs this process
            // starts, where a stray write end would hold off end of file.
            if (::pipe2(pipe_ends, O_CLOEXEC) != 0) {
                error_ = "cannot start " + name_ + ": pipe: " + std::strerror(errno);
                close_all();
                return false;
            }
            const bool input = i == 0;
            // A pipe is read at [0] and written at [1]: for its input the child gets [0] and we
            // keep [1], for output and errors the other way round.
            p.fd = input ? pipe_ends[0] : pipe_ends[1];
            ends.add(p.fd);
            int& ours = input ? in_pipe_ : i == 1 ? out_pipe_ : err_pipe_;
            ours = input ? pipe_ends[1] : pipe_ends[0];
        }
    }
    return true;
}

bool Process::open_terminal(TerminalSize size, detail::ChildPlan& plan, detail::ChildEnds& ends) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(size.rows);
    ws.ws_col = static_cast<unsigned short>(size.columns);
    int slave = -1;
    // openpty takes no close-on-exec flag, so both descriptors get it right afterwards.
    if (::openpty(&terminal_, &slave, nullptr, nullptr, &ws) != 0) {
        error_ = "cannot start " + name_ + ": openpty: " + std::strerror(errno);
        close_all();
        return false;
    }
    ::fcntl(terminal_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    ends.add(slave);
    plan.terminal = slave;
    return true;
}

Process::~Process() {
    // Before close_all(), because waiting for the end uses done_.
    end();
    close_all();
}

Process::Process(Process&& other) noexcept {
    *this = std::move(other);
}

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        // The process held so far is ended before its pid is overwritten; otherwise nobody would
        // reap it.
        end();
        close_all();
        // The source is left with -1 for its pid and descriptors, so its destructor signals and
        // closes nothing.
        pid_ = std::exchange(other.pid_, -1);
        done_ = std::exchange(other.done_, -1);
        group_ = other.group_;
        grace_ = other.grace_;
        name_ = std::move(other.name_);
        error_ = std::move(other.error_);
        start_ = other.start_;
        exit_ = std::exchange(other.exit_, std::nullopt);
        terminal_ = std::exchange(other.terminal_, -1);
        in_pipe_ = std::exchange(other.in_pipe_, -1);
        out_pipe_ = std::exchange(other.out_pipe_, -1);
        err_pipe_ = std::exchange(other.err_pipe_, -1);
    }
    return *this;
}

void Process::close_pipe(int& end) {
    close_fd(end);
}

void Process::close_all() {
    close_fd(done_);
    close_fd(terminal_);
    close_fd(in_pipe_);
    close_fd(out_pipe_);
    close_fd(err_pipe_);
}

std::optional<Exit> Process::reaped(int status) {
    Exit e;
    e.ms = ms_between(start_, Clock::now());
    if (WIFEXITED(status)) {
        e.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        e.signal = WTERMSIG(status);
    }
    // From here on the kernel may give the pid to another process; a set exit_ is what keeps the
    // signalling methods from hitting that one.
    exit_ = e;
    close_fd(done_);
    return exit_;
}

// Not a mere query: a child found to have ended is reaped here and its exit recorded. A waitpid
// result of 0 means it still runs.
bool Process::running() {
    if (pid_ <= 0 || exit_) {
        return false;
    }
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        reaped(status);
        return false;
    }
    if (r < 0 && errno == ECHILD) {
        exit_ = Exit{};  // reaped by someone else: how it ended is unknown
        return false;
    }
    return true;
}

// Gives the exit, at once if it is already known, or nothing when the limit passes first. The
// limit is turned into a deadline, so interrupted polls do not lengthen the wait.
std::optional<Exit> Process::wait(std::chrono::milliseconds limit) {
    if (pid_ <= 0 || exit_) {
        return exit_;
    }
    const auto deadline = Clock::now() + limit;
    for (;;) {
        if (done_ >= 0) {
            pollfd p{done_, POLLIN, 0};
            const int ready = ::poll(&p, 1, detail::ceil_ms(deadline - Clock::now()));
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            if (ready == 1) {
                // Taken before the reaping and put over the time reaped() noted, so that the run
                // time does not include the waitpid call.
                const auto seen = Clock::now();
                int status = 0;
                while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
                }
                reaped(status);
                exit_->ms = ms_between(start_, seen);
                return exit_;
            }
            if (ready < 0) {
                close_fd(done_);  // polled from here on
            }
        } else if (!running()) {
            return exit_;
        }
        // Tested after the look at the process, so even a limit of 0 checks once.
        if (Clock::now() >= deadline) {
            return std::nullopt;
        }
        if (done_ < 0) {
            std::this_thread::sleep_for(fallback_poll);
        }
    }
}

bool Process::signal_process(int sig) {
    return pid_ > 0 && !exit_ && ::kill(pid_, sig) == 0;
}

bool Process::signal(int sig) {
    // A negative pid addresses the whole process group: for a child 500 with its own group,
    // kill(-500) reaches its children in that group as well.
    return pid_ > 0 && !exit_ && ::kill(group_ ? -pid_ : pid_, sig) == 0;
}

bool Process::end(std::chrono::milliseconds grace, std::chrono::milliseconds killed_wait) {
    // running() reaps a child that has already ended, so it is sent no signals.
    if (pid_ <= 0 || exit_ || !running()) {
        return true;
    }
    // A grace of 0 skips the polite request and goes straight to SIGKILL.
    if (grace.count() > 0) {
        signal(SIGTERM);
        signal(SIGCONT);  // a stopped process hears nothing else
        if (wait(grace)) {
            return true;
        }
    }
    signal(SIGKILL);
    if (wait(killed_wait)) {
        return true;
    }
    // SIGKILL takes no effect while a process is stuck in an uninterruptible call, so the wait for
    // it is bounded too.
    std::fprintf(stderr,
                 "harness: %s (process %d) did not end within %lld ms of SIGKILL; it is left "
                 "behind\n",
                 name_.c_str(), int(pid_), static_cast<long long>(killed_wait.count()));
    release();
    return false;
}

// Forgets the child without reaping it. With pid_ at -1 a later end(), such as the destructor's,
// returns at once instead of waiting again.
void Process::release() {
    pid_ = -1;
    close_fd(done_);
}

}  // namespace voltab::harness
