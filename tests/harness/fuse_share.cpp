/*
 * Runs the fixture's server as a child process for each share and follows it through the mount
 * state and two text files: the control file, written here to set a fault, and the calls file,
 * read here to count calls. A share goes from construction through wait_mounted to take_down,
 * which the destructor also runs. A group starts all its servers before it waits for any, and
 * kills all of them before it unmounts any.
 */
#include "tests/harness/fuse_share.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

#include "tests/harness/mounts.h"
#include "tests/harness/proc_state.h"
#include "tests/harness/wait_until.h"

namespace voltab::harness {
namespace {

constexpr std::chrono::milliseconds mount_poll{10};
constexpr std::chrono::milliseconds probe_wait{30000};

// Gives 15000 ms as "15 s" and 1500 ms as "1.5 s".
std::string seconds_text(std::chrono::milliseconds limit) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", double(limit.count()) / 1000.0);
    return text;
}

// For destructors and move assignment, which cannot return what was left behind.
void tell_left(const std::string& left) {
    if (!left.empty()) {
        std::fprintf(stderr, "harness: %s\n", left.c_str());
    }
}

}  // namespace

std::string FuseShare::fixture() {
    return VOLTAB_SOURCE_DIR "/tests/support/fixtures/faulty_fs.py";
}

std::string FuseShare::unavailable() {
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        return "no usable /dev/fuse";
    }
    if (::access(fusermount, X_OK) != 0) {
        return std::string(fusermount) + " is missing (Debian package fuse3)";
    }
    if (::access(fixture().c_str(), R_OK) != 0) {
        return "the FUSE fixture " + fixture() + " is missing";
    }
    // Last because it is the costly check: it starts an interpreter to see whether the import
    // works.
    ProcessResult probe = run(Spawn{.argv = {python, "-c", "import fusepy"}}, probe_wait);
    if (probe.status != 0) {
        return "python3 with fusepy is missing (Debian package python3-fusepy)";
    }
    return {};
}

// up_ is set even when the server fails to start; wait_mounted is what reports that failure.
FuseShare::FuseShare(const std::filesystem::path& mount_point, const std::string& mode,
                     const std::filesystem::path& control, const std::filesystem::path& log)
    : mount_point_(mount_point), mode_(mode), control_(control), log_(log), up_(true) {
    std::error_code ignored;
    std::filesystem::create_directories(mount_point, ignored);
    // Old lines would be counted by held and wait_answered as calls of this server.
    std::filesystem::remove(control.string() + ".calls", ignored);  // an earlier server's
    server_ =
        Process(Spawn{.argv = {python, fixture(), mode, mount_point.string(), control.string()},
                      .out = Stream::file(log, true),
                      .err = Stream::same_as_out(),
                      .grace = std::chrono::milliseconds(0)});
}

FuseShare::~FuseShare() {
    tell_left(take_down());
}

// The members' defaults leave up_ false, so the assignment finds nothing to take down first.
FuseShare::FuseShare(FuseShare&& other) noexcept {
    *this = std::move(other);
}

FuseShare& FuseShare::operator=(FuseShare&& other) noexcept {
    if (this != &other) {
        // The share held until now must go while its own mount point and server are still in the
        // members.
        tell_left(take_down());
        mount_point_ = std::move(other.mount_point_);
        mode_ = std::move(other.mode_);
        control_ = std::move(other.control_);
        log_ = std::move(other.log_);
        server_ = std::move(other.server_);
        // The source is left not up, so its destructor does not unmount the share that moved here.
        up_ = std::exchange(other.up_, false);
    }
    return *this;
}

std::string FuseShare::wait_mounted(std::chrono::milliseconds limit, Clock::time_point from) {
    const std::string what = "the " + mode_ + " share at " + mount_point_.string();
    if (!server_.started()) {
        return what + ": " + server_.error();
    }
    // Counted from `from`, not from this call, so shares started together use one limit: with 15
    // s, if the first took 14 s, the second has 1 s left.
    const auto deadline = from + limit;
    while (!mounted(mount_point_)) {
        // Checked inside the loop so that a dead server is told at once with its log, rather than
        // after the whole limit.
        if (!server_.running()) {
            return what + ": its FUSE server ended before it mounted: " +
                   trimmed(read_text_file(log_).value_or("(nothing in its log)"));
        }
        if (Clock::now() > deadline) {
            return what + " did not mount within " + seconds_text(limit);
        }
        std::this_thread::sleep_for(mount_poll);
    }
    return {};
}

namespace {

// The lines of a share's calls file that are `what` ("asked", "held", "answered"), and those
// that are `what` `op`.
struct CallCount {
    size_t all = 0;
    size_t of_op = 0;
};

CallCount calls_told(const std::filesystem::path& control, const std::string& what,
                     const std::string& op = {}) {
    CallCount out;
    std::istringstream lines(read_text_file(control.string() + ".calls").value_or(""));
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(what + " ")) {
            ++out.all;
            // Adds 1 on an exact match. For "answered" and "statfs", the line "answered statfs"
            // raises both counts, "answered getattr" only `all`.
            out.of_op += line == what + " " + op;
        }
    }
    return out;
}

}  // namespace

void FuseShare::fail(const std::string& how) const {
    // Replaces the previous fault; the temporary stream closes at the end of the statement, so the
    // text is written out by the time this returns.
    std::ofstream(control_) << how;
}

size_t FuseShare::held() const {
    return calls_told(control_, "held").all;
}

bool FuseShare::wait_held(size_t before, std::chrono::milliseconds limit) const {
    // `before` has to be read from held() ahead of the action that should get stuck, or its call
    // may already be included.
    return wait_until(limit, [&] { return held() > before; });
}

bool FuseShare::wait_answered(const std::string& op, std::chrono::milliseconds limit) const {
    return wait_until(limit, [&] {
        // The answers are read before the questions. A call arriving in between makes asked
        // larger, say 4 against 3, and the wait goes on; in the other order an old asked count
        // could match newer answers.
        const CallCount answered = calls_told(control_, "answered", op);
        return answered.of_op > 0 && answered.all == calls_told(control_, "asked").all;
    });
}

void FuseShare::kill_server() {
    server_.end(std::chrono::milliseconds(0));
}

std::string FuseShare::take_down() {
    if (!up_) {
        return {};
    }
    // Cleared before the work, so a later call, such as the destructor's, returns empty without
    // trying or telling again.
    up_ = false;
    kill_server();  // first: that lets every stuck call come back
    if (!mounted(mount_point_)) {
        return {};
    }
    ProcessResult r =
        run(Spawn{.argv = {fusermount, "-u", "-z", mount_point_.string()}, .err = Stream::pipe()},
            unmount_wait);
    // The mount itself decides the outcome; the command's status only goes into the message.
    if (!mounted(mount_point_)) {
        return {};
    }
    return "the " + mode_ + " share at " + mount_point_.string() +
           " is still mounted: fusermount3 -u -z ended with status " + std::to_string(r.status) +
           (r.err.empty() ? "" : ": " + trimmed(r.err));
}

FuseShares::FuseShares(const std::filesystem::path& root, const std::string& prefix,
                       const std::vector<std::string>& modes, std::chrono::milliseconds wait) {
    for (size_t i = 0; i < modes.size(); ++i) {
        const std::string name = prefix + std::to_string(i);
        // When the vector grows, its elements move, and the moved-from shares are no longer up, so
        // destroying them stops no server.
        shares_.emplace_back(root / name, modes[i], root / (name + ".fault"),
                             root / (name + ".log"));
    }
    const auto from = Clock::now();
    for (FuseShare& share : shares_) {
        error_ = share.wait_mounted(wait, from);
        if (!error_.empty()) {
            // Only the first failure is kept. The other shares stay started until take_down or the
            // destructor.
            return;
        }
    }
}

FuseShares::~FuseShares() {
    tell_left(take_down());
}

std::string FuseShares::take_down() {
    // A separate first pass, so that no unmount runs while another share's server could still hold
    // calls.
    for (FuseShare& share : shares_) {
        share.kill_server();
    }
    std::string left;
    for (FuseShare& share : shares_) {
        std::string what = share.take_down();
        if (!what.empty()) {
            left += (left.empty() ? "" : "; ") + what;
        }
    }
    return left;
}

}  // namespace voltab::harness
