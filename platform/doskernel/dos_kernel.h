#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/console/console.h"
#include "platform/doskernel/command_interpreter.h"
#include "platform/doskernel/critical_error.h"
#include "platform/doskernel/dos_path.h"
#include "platform/doskernel/drive_worker.h"
#include "platform/doskernel/file_table.h"
#include "platform/doskernel/free_space.h"
#include "platform/doskernel/host_fs.h"
#include "platform/doskernel/host_lookup.h"
#include "platform/pc/pc.h"

namespace voltab::doskernel {

struct DriveMapping {
    char letter;  // 'A'..'Z'
    std::string host_path;
    friend bool operator==(const DriveMapping&, const DriveMapping&) = default;
};

struct KernelOptions {
    std::vector<DriveMapping> drives;  // from parse_drives_setting or the mount table
    std::chrono::milliseconds drive_timeout{2000};
    std::string cwd_file;                            // VOLTAB_CWD_FILE, empty = none
    std::string host_cwd;                            // the working directory at start
    std::map<std::string, std::string> environment;  // DOS environment; COMSPEC set by default
    // The host calls the kernel makes; empty = the real host. Tests inject faults here.
    std::shared_ptr<HostFs> host_fs;
};

inline constexpr std::string_view drives_variable = "VOLTAB_DRIVES";
inline constexpr std::string_view timeout_variable = "VOLTAB_DRIVE_TIMEOUT";
inline constexpr std::string_view cwd_file_variable = "VOLTAB_CWD_FILE";
inline constexpr std::string_view default_comspec = "C:\\COMMAND.COM";

// Errors are text for the caller to print ("VOLTAB_DRIVES: ..."), never exceptions.
// "C=/srv/c;N=/mnt/nas": relative directories are taken from `host_cwd`.
std::optional<std::vector<DriveMapping>> parse_drives_setting(std::string_view text,
                                                              const std::string& host_cwd,
                                                              std::string& error);
// Seconds, a positive decimal number ("2", "0.5").
std::optional<std::chrono::milliseconds> parse_drive_timeout(std::string_view text,
                                                             std::string& error);

// Total bytes of the filesystem mounted at a mount point; nothing when that cannot be told
// in time (such a mount is kept: a hung share is still a share). 0 leaves the mount out.
using SizeQuery = std::function<std::optional<uint64_t>(const std::string& mount_point)>;

// The drive table a user expects from /proc/self/mountinfo text: C: the root filesystem, D:
// onward the other real filesystems in mount order.
std::vector<DriveMapping> drives_from_mount_table(std::string_view mountinfo,
                                                  const SizeQuery& size_of);
// Reads /proc/self/mountinfo; sizes are asked on threads bounded by `probe_timeout`.
std::vector<DriveMapping> host_drives(
    std::chrono::milliseconds probe_timeout = std::chrono::milliseconds(2000));

// DOS on int 21h with drives mapped onto host directories, and the default int 24h handler.
class DosKernel {
  public:
    DosKernel(pc::Pc& pc, console::Console& console, KernelOptions options);
    DosKernel(const DosKernel&) = delete;
    DosKernel& operator=(const DosKernel&) = delete;
    ~DosKernel();  // never waits for a stuck host call

    void install();  // int 21h and the default int 24h on their vectors, the PSP's environment
    void set_interpreter(CommandInterpreter* interpreter);            // EXEC of COMSPEC goes there
    std::optional<int> exit_code() const { return exit_code_; }       // set by 4Ch
    uint8_t current_drive() const { return current_drive_; }          // 0 = A:
    std::string current_directory(uint8_t drive) const;               // DOS string
    std::optional<std::string> host_path(std::string_view dos_path);  // resolve for others
    std::string current_host_path();  // host path of current drive + directory
    void write_cwd_file();

    // Far addresses of the kernel's handlers and data, for tests.
    static constexpr pc::FarPtr dos_entry{0x0070, 0x0040};
    static constexpr pc::FarPtr default_critical_entry{0x0070, 0x0080};
    static constexpr pc::FarPtr device_header{0x0070, 0x0100};
    static constexpr uint16_t environment_segment = 0x0090;

  private:
    struct Drive {
        bool mapped = false;
        std::string root;   // host directory
        DosPath directory;  // current directory, upper-case components
        std::unique_ptr<DriveWorker> worker;
    };

    // The int 21h dispatcher: moves registers in and out of the services below.
    pc::HandlerExit dispatch(pc::Pc& pc);

    // Services; each returns a DOS error code (0 = success) unless said otherwise.
    uint8_t select_disk(uint8_t drive);                  // returns the number of drive letters
    uint16_t free_space(uint8_t drive, FreeSpace& out);  // 0, 0xFFFF invalid, or 83
    uint16_t make_directory(const std::string& dos_path);
    uint16_t remove_directory(const std::string& dos_path);
    uint16_t change_directory(const std::string& dos_path);
    uint16_t get_current_directory(uint8_t drive, std::string& out);
    uint16_t open_file(const std::string& dos_path, uint8_t mode, uint16_t& handle);
    uint16_t close_file(uint16_t handle);
    uint16_t read_file(uint16_t handle, uint16_t count, std::string& out);
    uint16_t resize_block(uint16_t segment, uint16_t& paragraphs);
    uint16_t exec(uint8_t mode, const std::string& program, const std::string& tail);
    std::optional<std::string> environment_value(std::string_view name) const;

    // The DOS drive number (0 = A:) a path names, with its normal form.
    struct Target {
        uint8_t drive = 0;
        DosPath path;
    };
    std::variant<Target, uint16_t> target_of(std::string_view dos_path) const;

    // Runs `call` for `drive` on its worker, turning host faults into int 24h. Returns the
    // outcome of the call, or the failure after the handler chose to fail.
    HostOutcome on_drive(uint8_t drive, CriticalArea area, bool write,
                         const std::function<HostOutcome(HostFs&, const std::string& root)>& call);
    Drive* mapped_drive(uint8_t drive);
    DriveWorker& worker_of(Drive& d);
    std::function<void()> on_slow_call();
    void choose_start_directory();

    pc::Pc& pc_;
    console::Console& console_;
    KernelOptions options_;
    std::shared_ptr<HostFs> fs_;
    std::shared_ptr<HostThreads> threads_ = std::make_shared<HostThreads>();
    std::array<Drive, 26> drives_;
    uint8_t current_drive_ = 2;
    pc::FarPtr transfer_area_{};
    FileTable files_;
    uint16_t block_paragraphs_ = 0;
    CommandInterpreter* interpreter_ = nullptr;
    std::optional<int> exit_code_;
    uint8_t child_exit_code_ = 0;
    DriveWorker host_worker_;  // host calls outside the drives (the cwd file)
};

}  // namespace voltab::doskernel
