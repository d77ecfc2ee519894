#pragma once

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console.h"
#include "platform/dosbase/dos_errors.h"
#include "platform/dosbase/dos_path.h"
#include "platform/doskernel/critical_error.h"
#include "platform/doskernel/file_table.h"
#include "platform/doskernel/free_space.h"
#include "platform/hostlink/drive_host.h"
#include "platform/hostlink/helper_link.h"
#include "platform/hostlink/helper_process.h"
#include "platform/hostlink/host_request.h"
#include "platform/interpreter/command_interpreter.h"
#include "platform/pc/pc.h"

namespace voltab::doskernel {

struct DriveMapping {
    char letter;  // 'A'..'Z'
    std::string host_path;
    friend bool operator==(const DriveMapping&, const DriveMapping&) = default;
};

// What a mapped drive's host says of it now, for a look at the drives without the screen.
struct DriveStatus {
    char letter = 'C';
    std::string host_path;     // the drive's directory as the drive table gives it
    bool ready = false;        // its directory answered within the deadline
    uint64_t total_bytes = 0;  // its filesystem's size, where ready and it answered
    uint64_t free_bytes = 0;   // what an unprivileged user may still write
    bool space_known = false;  // total and free came within the deadline
};

struct KernelOptions {
    std::vector<DriveMapping> drives;  // from parse_drives_setting or the mount table
    std::chrono::milliseconds drive_timeout{2000};
    std::string cwd_file;                            // VOLTAB_CWD_FILE, empty = none
    std::string host_cwd;                            // the working directory at start
    std::map<std::string, std::string> environment;  // DOS environment; COMSPEC set by default
    // Where the helpers that make the host calls come from: helper processes in the program,
    // threads with host calls of their own in tests; none (every drive not ready) when empty.
    std::shared_ptr<hostlink::HelperLauncher> helpers;
};

inline constexpr std::string_view default_comspec = "C:\\COMMAND.COM";

// DOS on int 21h with drives mapped onto host directories, and the default int 24h handler.
//
// Every host call that can block on a share is made by a helper (one per mapped drive, one
// for calls on no drive) and waited for with the drive deadline; see hostlink::DriveHost. The DOS
// calls stay one after the other as the program makes them, but a drive's state (its
// directory and its space in one call) is asked of every drive at once (survey_drives, and
// again whenever a call finds its drive's answer used or older than a deadline), so dead or
// slow shares, however they fail, cost one deadline or the slowest answer, never their sum.
class DosKernel final : public interpreter::InterpreterHost {
  public:
    DosKernel(pc::Pc& pc, console::Console& console, KernelOptions options);
    DosKernel(const DosKernel&) = delete;
    DosKernel& operator=(const DosKernel&) = delete;
    ~DosKernel() override;  // never waits for a stuck host call

    void install();  // int 21h and the default int 24h on their vectors, the PSP's environment
    // Asks every drive for its state in the background: the program's start-up.
    void survey_drives();
    // Every mapped drive's state and space, asked of all at once: one deadline at most.
    std::vector<DriveStatus> drive_statuses();
    void set_interpreter(
        interpreter::CommandInterpreter* interpreter);           // EXEC of COMSPEC goes there
    std::optional<int> exit_code() const { return exit_code_; }  // set by 4Ch
    uint8_t current_drive();                                     // 0 = A:
    std::string current_directory(uint8_t drive) const;          // DOS string
    std::string current_host_path();  // host path of current drive + directory
    // Writes the cwd file if one is set: 0, or the errno of the write.
    int write_cwd_file();

    // The interpreter's host.
    std::optional<std::string> host_path(std::string_view dos_path) override;
    interpreter::CurrentPlace current_place() override;
    interpreter::Search find_in_current_directory(std::string_view name) override;
    interpreter::Search find_in(const std::string& host_directory, std::string_view name) override;
    bool executable(const std::string& host_path) override;
    std::chrono::milliseconds deadline() const override { return options_.drive_timeout; }

    // Far addresses of the kernel's handlers and data, for tests.
    static constexpr pc::FarPtr dos_entry{0x0070, 0x0040};
    static constexpr pc::FarPtr default_critical_entry{0x0070, 0x0080};
    static constexpr pc::FarPtr device_header{0x0070, 0x0100};
    static constexpr uint16_t environment_segment = 0x0090;

  private:
    struct Drive {
        bool mapped = false;
        dosbase::DosPath directory;  // current directory, upper-case components
        std::unique_ptr<hostlink::DriveHost> host;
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

    // The DOS drive number (0 = A:) a path names, with its normal form; or the DOS error
    // that the path earns (error not 0, the rest unset).
    struct Target {
        uint16_t error = 0;
        uint8_t drive = 0;
        dosbase::DosPath path;
    };
    Target target_of(std::string_view dos_path) const;
    // The drive index (0 = A:) of a function's drive number, where 0 is the current drive.
    uint8_t drive_index(uint8_t drive) const {
        return drive == 0 ? current_drive_ : uint8_t(drive - 1);
    }

    // Asks `drive` (through `ask`, once and on each retry the handler asks for), turning host
    // faults and calls past their deadline into int 24h. Returns the reply, or the failure
    // after the handler chose to fail.
    template <class Reply, class Ask>
    Reply on_drive(uint8_t drive, CriticalArea area, bool write, const Ask& ask) {
        for (int attempt = 0;; ++attempt) {
            std::optional<Reply> reply = ask(attempt);
            if (reply && reply->fault == 0) {
                return std::move(*reply);
            }
            // Past the deadline, or still stuck from before, where nothing came.
            if (!critical_retry(drive, area, write, reply ? reply->fault : ETIMEDOUT, attempt)) {
                Reply failed;
                failed.dos_code = dosbase::dos_error::fail_on_int24;
                return failed;
            }
        }
    }
    // int 24h for `fault` on `drive`: whether the call is to be tried again.
    bool critical_retry(uint8_t drive, CriticalArea area, bool write, int fault, int attempt);
    // One request to a drive's host, waited for: nothing when it did not come in time.
    template <class Request>
    std::optional<typename Request::Reply> ask_drive(Drive& d, const Request& request) {
        return d.host->call(request, wait_hooks());
    }
    // The drive's state for `use`, from a call that started at most a deadline ago that no
    // DOS call has had for that use: every drive is asked again, all at once, when `d` has none.
    std::optional<hostlink::StateReply> surveyed(Drive& d, hostlink::DriveHost::Use use);
    void ask_all(hostlink::DriveHost::Use use);
    template <class Request>
    std::optional<typename Request::Reply> ask_host(const Request& request) {
        return host_calls_->call(request, wait_hooks());
    }
    hostlink::WaitHooks wait_hooks();
    Drive* mapped_drive(uint8_t drive);
    // The host path of `path` on `drive` (a mapped one): as the host resolves it, or as the
    // table spells it where the drive does not answer; nothing for a path that a link would
    // take out of its drive.
    std::optional<std::string> host_path_on(uint8_t drive, const dosbase::DosPath& path);
    // The drive and directory the program started in, once every drive has said where the
    // working directory lies (at the first call that needs the current place).
    void settle_start();
    void ask_start_directory();
    interpreter::Search search_on(hostlink::DriveHost& host, const std::string& directory,
                                  std::string_view name);

    pc::Pc& pc_;
    console::Console& console_;
    KernelOptions options_;
    std::shared_ptr<hostlink::HelperLauncher> helpers_;
    std::array<Drive, 26> drives_;
    std::unique_ptr<hostlink::DriveHost> host_calls_;  // the calls on no drive
    bool start_settled_ = false;
    uint8_t current_drive_ = 2;
    pc::FarPtr transfer_area_{};
    FileTable files_;
    uint16_t block_paragraphs_ = 0;
    interpreter::CommandInterpreter* interpreter_ = nullptr;
    std::optional<int> exit_code_;
    uint8_t child_exit_code_ = 0;
};

}  // namespace voltab::doskernel
