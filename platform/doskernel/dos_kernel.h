#pragma once

#include <array>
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
#include "platform/dosbase/timings.h"
#include "platform/doskernel/drive.h"
#include "platform/doskernel/drive_context.h"
#include "platform/doskernel/drive_mapping.h"
#include "platform/doskernel/file_table.h"
#include "platform/doskernel/free_space.h"
#include "platform/hostlink/helper_channel.h"
#include "platform/hostlink/helper_launcher.h"
#include "platform/interpreter/command_interpreter.h"
#include "platform/interpreter/interpreter_host.h"
#include "platform/pc/pc.h"

namespace voltab::doskernel {

struct KernelOptions {
    std::vector<DriveMapping> drives;  // from parse_drives_setting or the mount table
    dosbase::Deadline deadline = dosbase::default_deadline;
    std::string cwd_file;                            // VOLTAB_CWD_FILE, empty = none
    std::string host_cwd;                            // the working directory at start
    std::map<std::string, std::string> environment;  // DOS environment; COMSPEC set by default
    // Where the helpers that make the host calls come from: helper processes in the program,
    // threads with host calls of their own in tests; none (every drive not ready) when empty.
    std::shared_ptr<hostlink::HelperLauncher> helpers;
    // A UTF-8 text file (the notes from a Linux editor) is read by the program in CP437, each
    // character as its glyph or '?', as a DOS program reads a text file; off, every file is
    // read as its bytes are.
    bool utf8_text_as_cp437 = false;
    // Where DOS starts (the drive and directory holding host_cwd) is asked of every drive at
    // once; off, DOS starts at the root of C: (or of the first drive) and the drives are asked
    // nothing for it: for a look that opens nothing but fully qualified paths.
    bool start_place = true;
};

inline constexpr std::string_view default_comspec = "C:\\COMMAND.COM";

// DOS on int 21h with drives mapped onto host directories, and the default int 24h handler.
//
// Each mapped letter is a Drive with DOS's verbs; every host call that can block on a share is
// made by a helper and waited for within the deadline. The DOS calls stay one after the other
// as the program makes them, but a drive's state is asked of every drive at once, once a pass
// over the drives, so dead or slow shares, however they fail, cost one deadline or the slowest
// answer, never their sum.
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
    // The same of the mapped drives among `drives` (0 = A:) alone, in the order of the letters:
    // the others are asked nothing, so one that hangs costs these nothing.
    std::vector<DriveStatus> drive_statuses(const std::vector<uint8_t>& drives);
    // A new pass over the drives without a key read: the next look at a drive asks it anew.
    void begin_pass() { context_.begin_pass(); }
    // Whether `drive` (0 = A:) is a mapped letter. Asks nothing.
    bool mapped(uint8_t drive) const {
        return drive < dosbase::drive_count && drives_[drive] != nullptr;
    }
    void set_interpreter(interpreter::CommandInterpreter* interpreter);
    std::optional<int> exit_code() const { return exit_code_; }  // set by 4Ch
    uint8_t current_drive();                                     // 0 = A:
    std::string current_directory(uint8_t drive) const;          // DOS string
    std::string current_host_path();  // host path of current drive + directory
    // Writes the cwd file if one is set: 0, or the errno of the write.
    int write_cwd_file();
    // The drive fault (an errno) behind the last call on `drive` (0 = A:) that failed through
    // int 24h; 0 for none, or an unmapped letter. Asks nothing.
    int last_fault(uint8_t drive) const {
        return drive < dosbase::drive_count && drives_[drive] ? drives_[drive]->last_fault() : 0;
    }

    // The host path of a DOS path as the drive table spells it, asking nothing; nothing off
    // the mapped drives.
    std::optional<std::string> spelled_path(std::string_view dos_path);
    // The drive index (0 = A:) a DOS path names; nothing for a path DOS refuses.
    std::optional<uint8_t> drive_of(std::string_view dos_path);

    // The interpreter's host.
    std::optional<std::string> host_path(std::string_view dos_path) override;
    interpreter::CurrentPlace current_place() override;
    interpreter::Search find_in_current_directory(std::string_view name) override;
    interpreter::Search find_in(const std::string& host_directory, std::string_view name) override;
    bool executable(const std::string& host_path) override;
    dosbase::Deadline deadline() const override { return options_.deadline; }
    pc::Attention* attention() override { return pc_.attention(); }

    // Far addresses of the kernel's handlers and data, for tests.
    static constexpr pc::FarPtr dos_entry{0x0070, 0x0040};
    static constexpr pc::FarPtr default_critical_entry{0x0070, 0x0080};
    static constexpr pc::FarPtr device_header = DriveContext::device_header;
    static constexpr uint16_t environment_segment = 0x0090;

  private:
    // int 21h: each function's handler moves registers in and out of a service below.
    pc::HandlerExit dispatch(pc::Pc& pc);
    using Handler = void (DosKernel::*)(pc::Registers& r);
    struct Function {
        uint8_t number;
        bool uses_current_place;  // reads or changes the current drive or a directory
        Handler handler;
    };
    static const Function functions_[];  // as many as dos_kernel.cpp lists
    void on_select_disk(pc::Registers& r);
    void on_current_disk(pc::Registers& r);
    void on_set_transfer_area(pc::Registers& r);
    void on_get_transfer_area(pc::Registers& r);
    void on_get_version(pc::Registers& r);
    void on_set_vector(pc::Registers& r);
    void on_get_vector(pc::Registers& r);
    void on_free_space(pc::Registers& r);
    void on_make_directory(pc::Registers& r);
    void on_remove_directory(pc::Registers& r);
    void on_change_directory(pc::Registers& r);
    void on_open(pc::Registers& r);
    void on_close(pc::Registers& r);
    void on_read(pc::Registers& r);
    void on_current_directory(pc::Registers& r);
    void on_resize_block(pc::Registers& r);
    void on_exec(pc::Registers& r);
    void on_terminate(pc::Registers& r);
    void on_child_return_code(pc::Registers& r);
    void on_extended_error(pc::Registers& r);
    // Carry and AX as DOS leaves them: the error code in AX with carry set (and kept for 59h),
    // or carry clear.
    void finish_call(pc::Registers& r, uint16_t error);
    std::string path_at(uint16_t segment, uint16_t offset) const;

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

    // The drive a path names, with its path from the root; or the DOS error the path earns
    // (error not 0, the rest unset).
    struct Target {
        uint16_t error = 0;
        Drive* drive = nullptr;
        dosbase::DosPath path;
    };
    Target target_of(std::string_view dos_path);
    // The drive index (0 = A:) of a function's drive number, where 0 is the current drive.
    uint8_t drive_index(uint8_t drive) const {
        return drive == 0 ? current_drive_ : uint8_t(drive - 1);
    }
    // The mapped drive of index `drive` (0 = A:); nothing for an unmapped letter.
    Drive* mapped_drive(uint8_t drive);
    // The state of `d` for `use` in this pass: every drive asked at once when `d` has none, those
    // whose helper process died first given one new helper process together.
    void survey_pass(Drive& d, Drive::Use use);
    // Asks every drive (of `which`, where given) whose state is not fresh for `use`, at once.
    using DriveSet = std::array<bool, dosbase::drive_count>;
    void ask_all(Drive::Use use, const DriveSet* which = nullptr);
    // The drive and directory the program started in, once every drive has said where the
    // working directory lies (at the first call that needs the current place).
    void settle_start();
    void ask_start_directory();
    interpreter::Search search_on(hostlink::HelperChannel& channel, const std::string& directory,
                                  std::string_view name);
    // The host path of the current place as last found, while that place is current: the
    // ending's cwd file needs no host call (its drive may hang by then).
    struct FoundPlace {
        uint8_t drive = 0;
        dosbase::DosPath directory;
        std::string host_path;
    };
    const std::string* found_place() const;
    void remember_place(const std::string& host_path);

    pc::Pc& pc_;
    console::Console& console_;
    KernelOptions options_;
    DriveContext context_;
    std::shared_ptr<hostlink::HelperLauncher> helpers_;
    std::array<std::unique_ptr<Drive>, dosbase::drive_count> drives_;
    std::array<bool, dosbase::drive_count> unmounted_{};   // DriveMapping::unmounted: no helper
    std::unique_ptr<hostlink::HelperChannel> host_calls_;  // the calls on no drive
    std::array<std::optional<hostlink::HelperChannel::Asked>, dosbase::drive_count> start_asked_;
    std::optional<FoundPlace> found_place_;
    bool start_settled_ = false;
    uint8_t current_drive_ = 2;
    pc::FarPtr transfer_area_{};
    FileTable files_;
    uint16_t block_paragraphs_ = 0;
    interpreter::CommandInterpreter* interpreter_ = nullptr;
    std::optional<int> exit_code_;
    uint8_t child_exit_code_ = 0;
    dosbase::ExtendedError last_error_;
};

}  // namespace voltab::doskernel
