#pragma once

// The drive report on a headless PC with the real DOS kernel: C:, D: and F: on temporary
// directories, E: mapped to a directory that does not exist, the program started as usual
// (resident service installed, tables allocated) and C:\UTIL current.

#include <sys/statvfs.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/place.h"
#include "platform/doskernel/dos_kernel.h"
#include "platform/hostside/host_fs.h"
#include "report/drive_report.h"
#include "tests/support/system_fixture.h"

namespace voltab::report::test_support {

inline constexpr uint8_t attr_white = 0x0F;      // 15 on 0
inline constexpr uint8_t attr_key_line = 0x1F;   // 15 on 1
inline constexpr uint8_t attr_pointer = 0x8F;    // 31 on 0
inline constexpr uint8_t attr_light_red = 0x0C;  // 12 on 0

struct Tone {
    double hz;
    double ticks;
    friend bool operator==(const Tone&, const Tone&) = default;
};

// The tones the program timed, in order (speaker port writes left out).
inline std::vector<Tone> timed_tones(const voltab::test::HeadlessPc& h) {
    std::vector<Tone> out;
    for (const auto& t : h.sound.tones) {
        if (t.source == pc::ToneSource::timed) {
            out.push_back(Tone{t.hz, t.ticks});
        }
    }
    return out;
}

// The whole number shown in the cells, commas and blanks ignored.
inline uint64_t number_in(const std::string& cells) {
    uint64_t value = 0;
    for (char c : cells) {
        if (c >= '0' && c <= '9') {
            value = value * 10 + uint64_t(c - '0');
        }
    }
    return value;
}

// (free bytes, total bytes) of the filesystem holding `dir`, as statvfs reports them.
inline std::pair<uint64_t, uint64_t> host_space(const std::string& dir) {
    struct statvfs s {};
    statvfs(dir.c_str(), &s);
    return {uint64_t(s.f_bavail) * s.f_frsize, uint64_t(s.f_blocks) * s.f_frsize};
}

// The real host, except that the filesystems under some directories report the sizes a
// test chooses, and calls the test makes fail do.
class SizedHostFs final : public hostside::ForwardingFs {
  public:
    struct Size {
        uint64_t blocks;
        uint64_t available;
        uint64_t block_size;
    };
    std::map<std::string, Size> sizes;  // host directory -> its filesystem's size
    std::atomic<int> read_error = 0;    // the errno of every read

    // The errno that a host directory's own stat (the drive's state) or its statvfs answers
    // from now on.
    void fail_stat(const std::string& dir, int error) {
        std::lock_guard lock(mutex_);
        stat_errors_[dir] = error;
    }
    void fail_statvfs(const std::string& dir, int error) {
        std::lock_guard lock(mutex_);
        statvfs_errors_[dir] = error;
    }

    int stat(const std::string& p, struct stat& out) override {
        if (int error = error_of(stat_errors_, p)) {
            return error;
        }
        return ForwardingFs::stat(p, out);
    }
    int statvfs(const std::string& p, struct statvfs& out) override {
        if (int error = error_of(statvfs_errors_, p)) {
            return error;
        }
        for (const auto& [dir, size] : sizes) {
            if (p == dir || p.starts_with(dir + "/")) {
                int rc = ForwardingFs::statvfs(p, out);
                out.f_blocks = size.blocks;
                out.f_bavail = size.available;
                out.f_bfree = size.available;
                out.f_frsize = size.block_size;
                out.f_bsize = size.block_size;
                return rc;
            }
        }
        return ForwardingFs::statvfs(p, out);
    }
    int read(int fd, char* buffer, size_t count, size_t& got) override {
        if (int error = read_error.load()) {
            return error;
        }
        return ForwardingFs::read(fd, buffer, count, got);
    }

  private:
    int error_of(const std::map<std::string, int>& errors, const std::string& path) {
        std::lock_guard lock(mutex_);  // the helpers' threads read while the test writes
        auto it = errors.find(path);
        return it == errors.end() ? 0 : it->second;
    }

    std::mutex mutex_;
    std::map<std::string, int> stat_errors_;
    std::map<std::string, int> statvfs_errors_;
};

// Drives from `first` to `last` on directories of `root`.
inline std::vector<doskernel::DriveMapping> more_drives(const test::TempDir& root, char first,
                                                        char last) {
    std::vector<doskernel::DriveMapping> out;
    for (char letter = first; letter <= last; ++letter) {
        out.push_back({letter, root.make_dir(std::string(1, letter)).string()});
    }
    return out;
}

// The whole program started as it starts, its host calls sized by `fs`.
class Machine : public test::SystemFixture {
  public:
    Machine(std::vector<doskernel::DriveMapping> drives, const std::string& host_cwd,
            std::shared_ptr<SizedHostFs> fs)
        : SystemFixture(std::move(drives), pc::Adapter::color, host_cwd, fs),
          host_fs(std::move(fs)) {
        start();  // installs the service, fills the data, allocates the windows
    }

    std::shared_ptr<SizedHostFs> host_fs;
};

// C:, D: and F: on temporary directories, E: on one that does not exist, C:\UTIL current
// and the description file C:\UTIL\VOLTAB.DAT.
class ReportWorld {
  public:
    explicit ReportWorld(std::vector<doskernel::DriveMapping> extra = {},
                         std::map<std::string, SizedHostFs::Size> sizes = {})
        : fx(drive_table(std::move(extra)), prepare_cwd(), sized(std::move(sizes))) {
        fx.sys.data.data_file_path = "C:\\UTIL\\VOLTAB.DAT";
    }

    void write_notes(const std::string& content) { c.write("UTIL/VOLTAB.DAT", content); }
    // Sizes whose figures fit their pictures: C: 20,480,000 free of 40,960,000, D:
    // 409,600,000 of 512,000,000, F: 0 of 819,200,000.
    void use_small_sizes() {
        fx.host_fs->sizes[c.path().string()] = {10000, 5000, 4096};
        fx.host_fs->sizes[d.path().string()] = {125000, 100000, 4096};
        fx.host_fs->sizes[f.path().string()] = {200000, 0, 4096};
    }

    // From the main screen: Enter on item 1 starts the drive report.
    test::RunResult run_report() { return fx.run(core::Place::main_screen); }
    void key(uint8_t ch) { fx.h.key(ch); }
    void extended(uint8_t scan) { fx.h.extended(scan); }
    void enter_from_menu() { key('\r'); }
    // The list on the screen, its key loop waiting: keys given now reach the loop (keys given
    // earlier would be taken and dropped by the scan).
    core::Place open_list() {
        enter_from_menu();
        return run_report().last;
    }
    // Keys for the waiting key loop, then the loop runs until it waits again or leaves.
    test::RunResult in_list() { return fx.run(core::Place::drive_key_loop); }

    test::ScreenDump screen() const { return fx.screen(); }
    const ReportState& report() const { return fx.sys.report; }

    test::TempDir c, d, f;
    Machine fx;

  private:
    std::vector<doskernel::DriveMapping> drive_table(std::vector<doskernel::DriveMapping> extra) {
        std::vector<doskernel::DriveMapping> drives = {{'C', c.path().string()},
                                                       {'D', d.path().string()},
                                                       {'E', "/nonexistent/voltab-drive-e"},
                                                       {'F', f.path().string()}};
        drives.insert(drives.end(), extra.begin(), extra.end());
        return drives;
    }
    std::string prepare_cwd() { return c.make_dir("UTIL").string(); }
    static std::shared_ptr<SizedHostFs> sized(std::map<std::string, SizedHostFs::Size> sizes) {
        auto fs = std::make_shared<SizedHostFs>();
        fs->sizes = std::move(sizes);
        return fs;
    }
};

}  // namespace voltab::report::test_support
