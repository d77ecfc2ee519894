/*
 * Carries out DOS's directory and file verbs on one drive by sending requests through its helper
 * channel. The verbs that can end in int 24h run inside on_drive, which repeats a request while
 * the context grants a retry and otherwise records the fault and returns a failed reply. The plain
 * look, the host path lookup and closing bypass that loop, so they leave the recorded fault alone.
 * Open files carry the generation of the helper that opened them, which lets a read notice a
 * replaced helper and reopen the file at its offset.
 */
#include "platform/doskernel/drive.h"

#include <algorithm>
#include <cerrno>

#include "platform/dosbase/host_names.h"

namespace voltab::doskernel {

namespace {

namespace request = hostlink::request;

// Paths match when they have the same number of components and each pair differs at most in case,
// so {"Games"} equals {"GAMES"} but not {"GAMES", "OLD"}.
bool same_path(const dosbase::DosPath& a, const dosbase::DosPath& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](const std::string& x, const std::string& y) {
                                                  return dosbase::equal_ignoring_case(x, y);
                                              });
}

}  // namespace

Drive::Drive(uint8_t index, const DriveMapping& mapping, DriveContext& context,
             hostlink::HelperLauncher* launcher, dosbase::Deadline deadline,
             hostlink::Launched helper)
    : index_(index),
      root_(mapping.root),
      local_(mapping.local),
      listing_(mapping.listing),
      context_(context),
      channel_(launcher, deadline, hostlink::HelperChannel::OnStuck::wait_it_out,
               std::move(helper)) {}

hostlink::request::State Drive::state_request() const {
    return request::State{root_, !local_, listing_};
}

// The loop has no limit of its own: it ends when a reply comes without a fault or when
// context_.retry declines, which is given the attempt number, counted from 0.
template <class Reply, class Ask>
Reply Drive::on_drive(CriticalArea area, bool write, const Ask& ask) {
    for (int attempt = 0;; ++attempt) {
        std::optional<Reply> reply = ask(attempt);
        // Only a drive fault leads to a retry. A reply with fault 0 goes back at once, even if its
        // dos_code reports an ordinary DOS error.
        if (reply && reply->fault == 0) {
            return std::move(*reply);
        }
        // Past the deadline, or still stuck from before, where nothing came.
        const int fault = reply ? reply->fault : ETIMEDOUT;
        if (!context_.retry(index_, area, write, fault, attempt)) {
            // A later success does not reset this.
            last_fault_ = fault;
            Reply failed;
            failed.dos_code = dosbase::dos_error::fail_on_int24;
            return failed;
        }
    }
}

uint16_t Drive::state(Use use, hostlink::StateReply& out) {
    const CriticalArea area = use == Use::space ? CriticalArea::fat : CriticalArea::directory;
    out = on_drive<hostlink::StateReply>(area, false, [&](int attempt) {
        std::optional<hostlink::StateReply> reply =
            attempt == 0 ? state_.take(channel_, use, context_.wait_hooks()) : ask(state_request());
        // Raising the space fault to the reply's own fault makes on_drive treat it as a drive
        // fault. For other uses it stays in space_fault and the call can still succeed.
        if (use == Use::space && reply && reply->fault == 0 && reply->space_fault != 0) {
            reply->fault = reply->space_fault;
        }
        return reply;
    });
    return out.dos_code;
}

std::optional<hostlink::StateReply> Drive::look() {
    return state_.take(channel_, Use::space, context_.wait_hooks());
}

uint16_t Drive::change_directory(const dosbase::DosPath& path) {
    const request::ChangeDirectory r{{root_, path}};
    const hostlink::DoneReply reply =
        on_drive<hostlink::DoneReply>(CriticalArea::directory, false, [&](int) { return ask(r); });
    // A failed change leaves the previous directory current.
    if (reply.dos_code == 0) {
        dosbase::DosPath upper;
        for (const std::string& part : path) {
            upper.push_back(dosbase::ascii_upper(part));
        }
        directory_ = std::move(upper);
    }
    return reply.dos_code;
}

uint16_t Drive::make_directory(const dosbase::DosPath& path) {
    if (path.empty()) {
        return dosbase::dos_error::access_denied;  // the root exists
    }
    const request::MakeDirectory r{{root_, path}};
    return on_drive<hostlink::DoneReply>(CriticalArea::directory, true, [&](int) { return ask(r); })
        .dos_code;
}

uint16_t Drive::remove_directory(const dosbase::DosPath& path) {
    // This test comes before the one for the current directory: at the root both paths are empty
    // and would match, giving the other error code.
    if (path.empty()) {
        return dosbase::dos_error::access_denied;
    }
    // Refused without asking the helper. Case is ignored because change_directory stores its
    // components in upper case.
    if (same_path(path, directory_)) {
        return dosbase::dos_error::current_directory;
    }
    const request::RemoveDirectory r{{root_, path}};
    return on_drive<hostlink::DoneReply>(CriticalArea::directory, true, [&](int) { return ask(r); })
        .dos_code;
}

uint16_t Drive::open(const dosbase::DosPath& path, FileTable::File& out) {
    if (path.empty()) {
        return dosbase::dos_error::file_not_found;
    }
    const request::Open r{{root_, path}, 0, context_.utf8_text_as_cp437()};
    const hostlink::OpenReply reply =
        on_drive<hostlink::OpenReply>(CriticalArea::directory, false, [&](int) { return ask(r); });
    if (reply.dos_code == 0) {
        // The handle means something only to the helper that issued it, so the generation is kept
        // beside it for read_once to compare.
        out = FileTable::File{index_, reply.handle, channel_.generation(), path, 0};
    }
    return reply.dos_code;
}

// Makes at most two rounds: if the helper is lost during the read, the second round reopens the
// file and reads again. An empty result reaches on_drive as ETIMEDOUT.
std::optional<hostlink::ReadReply> Drive::read_once(FileTable::File& file, uint16_t count) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (file.generation != channel_.generation() || channel_.needs_helper()) {
            // Its helper has gone: the file opened again where it was, by the one in its place.
            std::optional<hostlink::OpenReply> opened =
                ask(request::Open{{root_, file.path}, file.offset, context_.utf8_text_as_cp437()});
            if (!opened) {
                return std::nullopt;
            }
            if (!opened->ok()) {
                hostlink::ReadReply failed;
                // Copies the part both reply types share, so a fault or DOS error from reopening
                // is handled as if the read had returned it.
                static_cast<hostlink::Outcome&>(failed) = *opened;
                return failed;
            }
            // Handle and generation change together, so later reads use the reopened file
            // directly.
            file.helper_handle = opened->handle;
            file.generation = channel_.generation();
        }
        std::optional<hostlink::ReadReply> reply = channel_.call_on(
            file.generation, request::Read{file.helper_handle, count}, context_.wait_hooks());
        if (reply || !channel_.needs_helper()) {
            return reply;  // its answer, or not ready: the helper is stuck
        }
    }
    return std::nullopt;
}

uint16_t Drive::read(FileTable::File& file, uint16_t count, std::string& out) {
    hostlink::ReadReply reply = on_drive<hostlink::ReadReply>(
        CriticalArea::data, false, [&](int) { return read_once(file, count); });
    if (reply.dos_code == 0) {
        // Advances by the bytes received, not by those asked for: at offset 1024, a read of 512
        // that yields 100 moves it to 1124, where a reopened file resumes.
        file.offset += reply.data.size();
        out = std::move(reply.data);
    }
    return reply.dos_code;
}

void Drive::close(const FileTable::File& file) {
    // Nobody waits: on a stuck drive the helper closes the file once it is back. A helper that
    // is gone took its files with it.
    channel_.post_on(file.generation, request::Close{file.helper_handle});
}

// An empty path gives the root's own host path.
std::string Drive::spelled(const dosbase::DosPath& path) const {
    std::string out = root_.path();
    for (const std::string& part : path) {
        out = dosbase::join_host(out, part);
    }
    return out;
}

// Never raises int 24h and asks only once. Since a resolved and a merely spelled path look alike
// to the caller, `answered` tells them apart; it is also true when nothing is returned.
std::optional<std::string> Drive::host_path(const dosbase::DosPath& path, bool* answered) {
    std::optional<hostlink::FoundReply> reply = ask(request::Resolve{{root_, path}});
    if (answered) {
        *answered = reply && reply->fault == 0;
    }
    if (reply && reply->fault == 0) {
        // Empty only for a path that a link would take out of its drive.
        return reply->host_path.empty() ? std::nullopt : std::optional(reply->host_path);
    }
    return spelled(path);  // the drive does not answer
}

}  // namespace voltab::doskernel
