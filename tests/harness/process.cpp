#include "tests/harness/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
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

extern char** environ;

namespace voltab::harness {
namespace {

constexpr const char* default_path = "/usr/bin:/bin";
constexpr mode_t file_mode = 0644;
constexpr std::chrono::milliseconds fallback_poll{1};  // without a pidfd

// What the child failed at before its program ran, told over a close-on-exec pipe.
enum class Step : int { mount_namespace = 1, session, terminal, stream, directory, exec };

struct ChildFailure {
    int step = 0;
    int error = 0;
};

std::string step_text(Step step) {
    switch (step) {
        case Step::mount_namespace:
            return "entering its mount namespace: ";
        case Step::session:
            return "making its process group or session: ";
        case Step::terminal:
            return "taking its terminal: ";
        case Step::stream:
            return "opening its standard streams: ";
        case Step::directory:
            return "entering its working directory: ";
        case Step::exec:
            return "";
    }
    return "";
}

// Where a standard stream of the child comes from, worked out before the fork: the child makes
// only calls that are safe between fork and exec in a process with threads.
struct StreamPlan {
    Stream::Kind kind = Stream::Kind::null;
    int fd = -1;                 // a descriptor of ours, or the child's end of a pipe
    const char* path = nullptr;  // a file
    int flags = 0;
};

struct ChildPlan {
    const char* program = nullptr;
    char** argv = nullptr;
    char** envp = nullptr;
    const char* cwd = nullptr;
    std::array<StreamPlan, 3> streams{};
    int terminal = -1;  // the slave side
    bool own_group = false;
    int mount_namespace = -1;
};

[[noreturn]] void child_failed(int report, Step step) {
    ChildFailure failure{int(step), errno};
    [[maybe_unused]] ssize_t n = ::write(report, &failure, sizeof failure);
    ::_exit(127);
}

// A descriptor among 0-2 moved above them, so that putting the three in place clobbers none.
int above_standard(int fd) {
    return fd >= 0 && fd <= STDERR_FILENO ? ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1) : fd;
}

void standard_streams(const ChildPlan& plan, int report) {
    std::array<int, 3> source{-1, -1, -1};
    for (int i = 0; i < 3; ++i) {
        const StreamPlan& s = plan.streams[size_t(i)];
        switch (s.kind) {
            case Stream::Kind::null:
                source[size_t(i)] = ::open("/dev/null", i == 0 ? O_RDONLY : O_WRONLY);
                break;
            case Stream::Kind::file:
                source[size_t(i)] = ::open(s.path, s.flags, file_mode);
                break;
            case Stream::Kind::descriptor:
            case Stream::Kind::pipe:
                source[size_t(i)] = s.fd;
                break;
            case Stream::Kind::inherit:
            case Stream::Kind::same_as_out:
                continue;
        }
        source[size_t(i)] = above_standard(source[size_t(i)]);
        if (source[size_t(i)] < 0) {
            child_failed(report, Step::stream);
        }
    }
    for (int i = 0; i < 3; ++i) {
        if (source[size_t(i)] >= 0 && ::dup2(source[size_t(i)], i) < 0) {
            child_failed(report, Step::stream);
        }
    }
    if (plan.streams[2].kind == Stream::Kind::same_as_out &&
        ::dup2(STDOUT_FILENO, STDERR_FILENO) < 0) {
        child_failed(report, Step::stream);
    }
}

[[noreturn]] void become(const ChildPlan& plan, int report) {
    if (plan.mount_namespace >= 0 && ::setns(plan.mount_namespace, CLONE_NEWNS) != 0) {
        child_failed(report, Step::mount_namespace);
    }
    if (plan.terminal >= 0) {
        if (::setsid() < 0) {
            child_failed(report, Step::session);
        }
        if (::ioctl(plan.terminal, TIOCSCTTY, 0) != 0) {
            child_failed(report, Step::terminal);
        }
        for (int fd = 0; fd < 3; ++fd) {
            if (::dup2(plan.terminal, fd) < 0) {
                child_failed(report, Step::stream);
            }
        }
    } else {
        if (plan.own_group && ::setpgid(0, 0) != 0) {
            child_failed(report, Step::session);
        }
        standard_streams(plan, report);
    }
    if (plan.cwd != nullptr && ::chdir(plan.cwd) != 0) {
        child_failed(report, Step::directory);
    }
    ::execve(plan.program, plan.argv, plan.envp);
    child_failed(report, Step::exec);
}

void close_fd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

int ceil_ms(Clock::duration d) {
    if (d <= Clock::duration::zero()) {
        return 0;
    }
    return int(std::ceil(std::chrono::duration<double, std::milli>(d).count()));
}

double ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

bool executable_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::string> find_on_path(const std::string& name) {
    if (name.empty()) {
        return std::nullopt;
    }
    if (name.find('/') != std::string::npos) {
        return executable_file(name) ? std::optional(name) : std::nullopt;
    }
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

std::vector<char*> c_strings(const std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (const auto& s : strings) {
        out.push_back(const_cast<char*>(s.c_str()));
    }
    out.push_back(nullptr);
    return out;
}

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
    std::vector<char*> argv = c_strings(how.argv);
    std::vector<char*> envp = how.env ? c_strings(*how.env) : std::vector<char*>{};
    const std::string cwd = how.cwd.string();

    ChildPlan plan;
    plan.program = program->c_str();
    plan.argv = argv.data();
    plan.envp = how.env ? envp.data() : environ;
    plan.cwd = cwd.empty() ? nullptr : cwd.c_str();
    plan.own_group = how.own_group;
    plan.mount_namespace = how.mount_namespace;

    // The child's ends of its pipes, closed here once it has them.
    std::vector<int> child_ends;
    auto fail = [&](const std::string& what) {
        error_ = "cannot start " + name_ + ": " + what + ": " + std::strerror(errno);
        for (int& fd : child_ends) {
            close_fd(fd);
        }
        close_all();
    };
    const std::array<const Stream*, 3> streams{&how.in, &how.out, &how.err};
    std::array<std::string, 3> paths;
    for (size_t i = 0; i < streams.size() && !how.terminal; ++i) {
        const Stream& s = *streams[i];
        StreamPlan& p = plan.streams[i];
        p.kind = s.kind;
        if (s.kind == Stream::Kind::same_as_out && i != 2) {
            p.kind = Stream::Kind::null;
        } else if (s.kind == Stream::Kind::descriptor) {
            p.fd = s.fd;
        } else if (s.kind == Stream::Kind::file) {
            paths[i] = s.path.string();
            p.path = paths[i].c_str();
            p.flags = i == 0 ? O_RDONLY : O_WRONLY | O_CREAT | (s.append ? O_APPEND : O_TRUNC);
        } else if (s.kind == Stream::Kind::pipe) {
            int ends[2];
            if (::pipe2(ends, O_CLOEXEC) != 0) {
                fail("pipe");
                return;
            }
            const bool input = i == 0;
            p.fd = input ? ends[0] : ends[1];
            child_ends.push_back(p.fd);
            (input ? in_pipe_ : i == 1 ? out_pipe_ : err_pipe_) = input ? ends[1] : ends[0];
        }
    }
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        fail("pipe");
        return;
    }
    child_ends.push_back(report[1]);

    start_ = Clock::now();
    int slave = -1;
    if (how.terminal) {
        winsize size{};
        size.ws_row = static_cast<unsigned short>(how.terminal->rows);
        size.ws_col = static_cast<unsigned short>(how.terminal->columns);
        if (::openpty(&terminal_, &slave, nullptr, nullptr, &size) != 0) {
            ::close(report[0]);
            fail("openpty");
            return;
        }
        ::fcntl(terminal_, F_SETFD, FD_CLOEXEC);
        ::fcntl(slave, F_SETFD, FD_CLOEXEC);
        child_ends.push_back(slave);
        plan.terminal = slave;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        become(plan, report[1]);
    }
    if (pid < 0) {
        ::close(report[0]);
        fail("fork");
        return;
    }
    for (int& fd : child_ends) {
        close_fd(fd);
    }
    if (how.own_group) {
        ::setpgid(pid, pid);  // here too, so that the group is there whichever side runs first
    }
    ChildFailure failure;
    ssize_t n = 0;
    do {
        n = ::read(report[0], &failure, sizeof failure);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (n == ssize_t(sizeof failure)) {
        ::waitpid(pid, nullptr, 0);  // it has told us, and is at its _exit
        error_ = "cannot start " + name_ + ": " + step_text(Step(failure.step)) +
                 std::strerror(failure.error);
        close_all();
        return;
    }
    pid_ = pid;
    done_ = int(::syscall(SYS_pidfd_open, pid, 0));
}

Process::~Process() {
    end();
    close_all();
}

Process::Process(Process&& other) noexcept {
    *this = std::move(other);
}

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        end();
        close_all();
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
    exit_ = e;
    close_fd(done_);
    return exit_;
}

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

std::optional<Exit> Process::wait(std::chrono::milliseconds limit) {
    if (pid_ <= 0 || exit_) {
        return exit_;
    }
    const auto deadline = Clock::now() + limit;
    for (;;) {
        if (done_ >= 0) {
            pollfd p{done_, POLLIN, 0};
            const int ready = ::poll(&p, 1, ceil_ms(deadline - Clock::now()));
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            if (ready == 1) {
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
    return pid_ > 0 && !exit_ && ::kill(group_ ? -pid_ : pid_, sig) == 0;
}

bool Process::end(std::chrono::milliseconds grace) {
    if (pid_ <= 0 || exit_ || !running()) {
        return true;
    }
    if (grace.count() > 0) {
        signal(SIGTERM);
        signal(SIGCONT);  // a stopped process hears nothing else
        if (wait(grace)) {
            return true;
        }
    }
    signal(SIGKILL);
    if (wait(kill_wait)) {
        return true;
    }
    std::fprintf(stderr,
                 "harness: %s (process %d) did not end within %lld ms of SIGKILL; it is left "
                 "behind\n",
                 name_.c_str(), int(pid_), static_cast<long long>(kill_wait.count()));
    release();
    return false;
}

void Process::release() {
    pid_ = -1;
    close_fd(done_);
}

ProcessResult run(Spawn how, std::chrono::milliseconds limit) {
    how.own_group = true;
    how.grace = std::chrono::milliseconds(0);
    Process p(how);
    ProcessResult result;
    if (!p.started()) {
        result.err = p.error();
        return result;
    }
    const auto deadline = Clock::now() + limit;
    // Both pipes are drained together so that neither side can fill and block the child.
    std::array<pollfd, 2> fds{pollfd{p.out_pipe(), POLLIN, 0}, pollfd{p.err_pipe(), POLLIN, 0}};
    std::array<std::string*, 2> sinks{&result.out, &result.err};
    int open_pipes = (fds[0].fd >= 0 ? 1 : 0) + (fds[1].fd >= 0 ? 1 : 0);
    bool timed_out = false;
    while (open_pipes > 0) {
        const int ready = ::poll(fds.data(), fds.size(), ceil_ms(deadline - Clock::now()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready == 0) {
            timed_out = true;
            break;
        }
        if (ready < 0) {
            break;
        }
        for (size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, size_t(n));
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open_pipes;
            }
        }
    }
    p.close_out_pipe();
    p.close_err_pipe();
    std::optional<Exit> ended;
    if (!timed_out) {
        ended = p.wait(std::chrono::duration_cast<std::chrono::milliseconds>(
            std::max(deadline - Clock::now(), Clock::duration::zero())));
    }
    if (!ended) {
        p.end(std::chrono::milliseconds(0));
        result.err += (result.err.empty() || result.err.back() == '\n' ? "" : "\n") +
                      std::string("harness: ") + how.argv[0] + " did not end within " +
                      std::to_string(limit.count()) + " ms and was killed\n";
        return result;
    }
    result.status = ended->status();
    return result;
}

}  // namespace voltab::harness
