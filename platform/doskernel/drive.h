#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/dosbase/dos_errors.h"
#include "platform/dosbase/dos_path.h"
#include "platform/doskernel/critical_error.h"
#include "platform/doskernel/drive_context.h"
#include "platform/doskernel/drive_mapping.h"
#include "platform/doskernel/drive_state.h"
#include "platform/doskernel/file_table.h"
#include "platform/hostlink/helper_channel.h"

namespace voltab::doskernel {

// One mapped drive letter with DOS's verbs: its root on the host, its current directory, the
// channel to the helper that makes its host calls, and its state's answer for the pass. A
// drive fault (a call past its deadline, or a broken share) goes through int 24h and is tried
// again as often as the handler asks; each verb returns a DOS error code (0 = success, 83 =
// failed through int 24h).
class Drive {
  public:
    Drive(uint8_t index, const DriveMapping& mapping, DriveContext& context,
          hostlink::HelperLauncher* launcher, dosbase::Deadline deadline,
          hostlink::Launched helper);
    Drive(const Drive&) = delete;
    Drive& operator=(const Drive&) = delete;

    uint8_t index() const { return index_; }  // 0 = A:
    const dosbase::DriveRoot& root() const { return root_; }
    const dosbase::DosPath& directory() const { return directory_; }
    void set_directory(dosbase::DosPath directory) { directory_ = std::move(directory); }
    hostlink::HelperChannel& channel() { return channel_; }
    // The drive fault (an errno) of the last of its calls that failed through int 24h; 0 while
    // none has.
    int last_fault() const { return last_fault_; }

    // The state's answer for a use in `pass`, asked in the background (every drive at once).
    using Use = DriveState::Use;
    bool state_fresh(Use use, uint64_t pass) const {
        return state_.fresh(use, pass, DriveState::Clock::now());
    }
    void ask_state(Use use, uint64_t pass) {
        state_.ask(channel_, state_request(), use, pass, DriveState::Clock::now());
    }
    // 47h's and 36h's answer: the state, taken for the pass or asked again at a retry. For the
    // space, a space that did not come is a fault too.
    uint16_t state(Use use, hostlink::StateReply& out);
    // A plain look at its state and space, as drive_statuses gives it: no int 24h.
    std::optional<hostlink::StateReply> look();

    uint16_t change_directory(const dosbase::DosPath& path);  // the current directory then
    uint16_t make_directory(const dosbase::DosPath& path);
    uint16_t remove_directory(const dosbase::DosPath& path);
    // A file for reading: its helper's handle in `out`.
    uint16_t open(const dosbase::DosPath& path, FileTable::File& out);
    // The next bytes of `file`. A file whose helper has gone is opened again where it was by
    // the helper in its place: a fault of our own helpers is no fault of the drive's.
    uint16_t read(FileTable::File& file, uint16_t count, std::string& out);
    void close(const FileTable::File& file);

    // The host path of `path` on the drive: as the host resolves it, or as the table spells it
    // where the drive does not answer; nothing for a path that a link would take out of it.
    // `answered`, where given, says whether the drive answered.
    std::optional<std::string> host_path(const dosbase::DosPath& path, bool* answered = nullptr);
    // The host path of `path` as the table spells it, asking nothing.
    std::string spelled(const dosbase::DosPath& path) const;

  private:
    hostlink::request::State state_request() const;
    // Asks `ask(attempt)` once and on each retry the int 24h handler asks for.
    template <class Reply, class Ask>
    Reply on_drive(CriticalArea area, bool write, const Ask& ask);
    template <class Request>
    std::optional<typename Request::Reply> ask(const Request& request) {
        return channel_.call(request, context_.wait_hooks());
    }
    std::optional<hostlink::ReadReply> read_once(FileTable::File& file, uint16_t count);

    uint8_t index_;
    dosbase::DriveRoot root_;
    bool local_;
    bool listing_;
    DriveContext& context_;
    hostlink::HelperChannel channel_;
    DriveState state_;
    dosbase::DosPath directory_;  // upper-case components
    int last_fault_ = 0;
};

}  // namespace voltab::doskernel
