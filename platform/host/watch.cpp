#include "platform/host/watch.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/host/drive_marks.h"
#include "platform/host/drive_table.h"
#include "platform/host/exit_status.h"
#include "platform/host/noted_drives.h"
#include "platform/host/screenless_dos.h"
#include "platform/host/seconds.h"
#include "platform/host/start_up.h"
#include "platform/host/usage.h"
#include "platform/host/watch_ends.h"
#include "platform/host/watch_output.h"
#include "platform/terminal/termination.h"

namespace voltab::host {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view mount_table_path = "/proc/self/mountinfo";
// The mounts of a burst (a share and its submounts, a desktop's automounts) are read as one
// change this long after its first event.
constexpr std::chrono::milliseconds mounts_settle{100};

// Whole milliseconds, rounded up, of a wait that may be over already (0 then): what poll takes.
int poll_ms(Clock::duration d) {
    if (d <= Clock::duration::zero()) {
        return 0;
    }
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(d).count();
    return int(std::min<int64_t>(ms, INT_MAX));
}

// The same drives: letters, directories, and how each is asked (local, with its listing, not
// mounted).
bool same_drives(const RunDrives& a, const RunDrives& b) {
    return a.unlettered == b.unlettered &&
           std::equal(a.drives.begin(), a.drives.end(), b.drives.begin(), b.drives.end(),
                      [](const doskernel::DriveMapping& x, const doskernel::DriveMapping& y) {
                          return x == y && x.local == y.local && x.listing == y.listing &&
                                 x.unmounted == y.unmounted;
                      });
}

// All of `text` on `fd`, written as the reader makes room, however long that takes, and
// waiting meanwhile on the ends (a reader that stopped reading does not keep a signal from
// ending the watch). A reader that went ends it (SIGPIPE); false, with errno, for any other
// failure to write.
bool write_watched(int fd, std::string_view text, WatchEnds& ends) {
    while (!text.empty()) {
        std::array<pollfd, 2> fds{{{fd, POLLOUT, 0}, {ends.attention_fd(), POLLIN, 0}}};
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (fds[1].revents != 0) {
            ends.check_attention();
        }
        if (fds[0].revents == 0) {
            continue;
        }
        // At most what a pipe with room takes at once, so that the write does not wait.
        const ssize_t n = ::write(fd, text.data(), std::min<size_t>(text.size(), PIPE_BUF));
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            if (errno == EPIPE) {
                throw terminal::TerminationRequested(SIGPIPE);
            }
            return false;
        }
        text.remove_prefix(size_t(n));
    }
    return true;
}

// The drives as --watch follows them: the drive map, a PC without a screen over it (made anew
// when the map changes), the notes as read at its first round (for the JSON objects), and
// what was last printed and told.
class DriveWatch {
  public:
    DriveWatch(const Settings& settings, std::string host_cwd,
               std::shared_ptr<hostlink::HelperProcess> helpers, WatchEnds& ends, bool json)
        : settings_(settings),
          host_cwd_(std::move(host_cwd)),
          helpers_(std::move(helpers)),
          ends_(ends),
          json_(json),
          deadline_text_(seconds_text(settings.deadline)) {}

    // Rounds until the ends throw; the exit status where the output fails.
    int run(std::chrono::milliseconds interval);

  private:
    RunDrives table() { return drive_table(settings_, *helpers_, {}, ends_.hooks()); }
    void rebuild(RunDrives table);
    // Asks every drive anew and prints what changed: 0, or the errno of a write that failed.
    int round();
    std::vector<ListedDrive> with_notes(std::vector<doskernel::DriveStatus> statuses);
    // The lines for standard error that were not told last time.
    void tell(std::vector<std::string> lines);

    const Settings& settings_;
    const std::string host_cwd_;
    std::shared_ptr<hostlink::HelperProcess> helpers_;
    WatchEnds& ends_;
    const bool json_;
    const std::string deadline_text_;

    RunDrives drives_;
    std::unique_ptr<ScreenlessDos> dos_;
    bool noted_ = false;
    DriveNotes notes_;
    std::string empty_notes_;
    std::optional<std::pair<std::vector<DriveMark>, std::vector<std::string>>> printed_;
    std::vector<std::string> told_;
};

void DriveWatch::rebuild(RunDrives table) {
    // The PC of the map before goes first: its helpers end (one stuck in a call once that is
    // back, or with the watch).
    dos_.reset();
    dos_ = std::make_unique<ScreenlessDos>(settings_, host_cwd_, helpers_, table);
    dos_->set_attention(&ends_);
    drives_ = std::move(table);
    noted_ = false;
}

std::vector<ListedDrive> DriveWatch::with_notes(std::vector<doskernel::DriveStatus> statuses) {
    // The line shows no notes: the file is read for the JSON objects alone.
    if (!noted_ && json_) {
        notes_ = read_drive_notes(*dos_, empty_notes_);
        noted_ = true;
    }
    return listed_with_notes(std::move(statuses), notes_);
}

void DriveWatch::tell(std::vector<std::string> lines) {
    for (const std::string& line : lines) {
        if (!line.empty() && std::find(told_.begin(), told_.end(), line) == told_.end()) {
            say(line);
        }
    }
    told_ = std::move(lines);
}

int DriveWatch::round() {
    doskernel::DosKernel& kernel = dos_->kernel();
    kernel.begin_pass();
    std::vector<doskernel::DriveStatus> statuses = kernel.drive_statuses();
    auto shown = std::make_pair(drive_marks(statuses), drives_.unlettered);
    std::vector<ListedDrive> drives = with_notes(std::move(statuses));
    std::vector<std::string> lines = drives_.told;
    lines.push_back(unlettered_line(drives_.unlettered));
    lines.push_back(empty_notes_);
    tell(std::move(lines));

    if (printed_ && *printed_ == shown) {
        return 0;
    }
    const std::string text =
        json_ ? watch_json(drives, shown.first, drives_.unlettered, deadline_text_)
              : watch_line(shown.first);
    printed_ = std::move(shown);
    return write_watched(STDOUT_FILENO, text, ends_) ? 0 : errno;
}

int DriveWatch::run(std::chrono::milliseconds interval) {
    rebuild(table());
    // Its poll says POLLPRI (and POLLERR) once for each change of the mount table since the
    // last poll; without it new mounts show at the next start.
    const int mounts = ::open(std::string(mount_table_path).c_str(), O_RDONLY | O_CLOEXEC);
    if (mounts < 0) {
        say(std::string(mount_table_path) + " cannot be watched (" + std::strerror(errno) +
            "): new and removed mounts show when --watch starts again");
    }
    struct Closed {
        int fd;
        ~Closed() {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    } closed{mounts};

    Clock::time_point next_round = Clock::now();
    std::optional<Clock::time_point> mounts_changed;
    int write_error = 0;
    while (write_error == 0) {
        const Clock::time_point now = Clock::now();
        if (mounts_changed && now >= *mounts_changed + mounts_settle) {
            mounts_changed.reset();
            if (RunDrives t = table(); !same_drives(t, drives_)) {
                rebuild(std::move(t));
                write_error = round();
            }
            continue;
        }
        if (now >= next_round) {
            next_round = now + interval;
            write_error = round();
            continue;
        }
        Clock::time_point wake = next_round;
        if (mounts_changed) {
            wake = std::min(wake, *mounts_changed + mounts_settle);
        }
        std::array<pollfd, 2> fds{{{ends_.attention_fd(), POLLIN, 0}, {mounts, POLLPRI, 0}}};
        if (::poll(fds.data(), fds.size(), poll_ms(wake - now)) > 0) {
            if (fds[0].revents != 0) {
                ends_.check_attention();
            }
            if ((fds[1].revents & (POLLPRI | POLLERR)) != 0 && !mounts_changed) {
                mounts_changed = Clock::now();
            }
        }
    }
    say(std::string("cannot write to standard output: ") + std::strerror(write_error));
    return exit_failed;
}

}  // namespace

int answer_watch(const Environment& env, const hostlink::SpawnerEntry& spawner, bool json,
                 std::chrono::milliseconds interval) {
    const std::string host_cwd = working_directory();
    const std::optional<Settings> settings = settings_or_say(env, host_cwd);
    if (!settings) {
        return exit_invalid;
    }
    // The signals first, so that none comes between the helpers' start and their watch; the
    // ends outlive the helpers, which are killed as the watch unwinds.
    WatchEnds ends;
    std::string error;
    if (!ends.install(STDOUT_FILENO, error)) {
        say(error);
        return exit_failed;
    }
    std::shared_ptr<hostlink::HelperProcess> helpers = start_helpers(spawner, HelperStart::spawned);
    if (!helpers) {
        return exit_failed;
    }
    try {
        DriveWatch watch(*settings, host_cwd, helpers, ends, json);
        return watch.run(interval);
    } catch (const terminal::TerminationRequested& end) {
        return exit_signal_base + end.signal();
    }
}

}  // namespace voltab::host
