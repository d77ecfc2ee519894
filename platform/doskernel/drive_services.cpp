// The drive and directory functions of int 21h: 0Eh, 36h, 39h, 3Ah, 3Bh, 47h, and the paths
// and program search the kernel offers the rest of the platform.
#include <cerrno>

#include "platform/dosbase/dos_errors.h"
#include "platform/doskernel/dos_kernel.h"
#include "platform/hostside/host_lookup.h"

namespace voltab::doskernel {

namespace {

// A state answer as the drive's space: a fault where the space did not come.
std::optional<hostlink::StateReply> space_of(std::optional<hostlink::StateReply> state) {
    if (state && state->fault == 0 && state->space_fault != 0) {
        state->fault = state->space_fault;
    }
    return state;
}

}  // namespace

uint8_t DosKernel::current_drive() {
    settle_start();
    return current_drive_;
}

uint8_t DosKernel::select_disk(uint8_t drive) {
    // An unmapped letter leaves the current drive as it is, as DOS does.
    if (mapped_drive(drive)) {
        current_drive_ = drive;
    }
    return dosbase::drive_count;
}

uint16_t DosKernel::free_space(uint8_t drive, FreeSpace& out) {
    uint8_t index = drive_index(drive);
    Drive* d = mapped_drive(index);
    if (!d) {
        return 0xFFFF;
    }
    hostlink::StateReply r =
        on_drive<hostlink::StateReply>(index, CriticalArea::fat, false, [&](int attempt) {
            return space_of(attempt == 0
                                ? surveyed(*d, hostlink::DriveHost::Use::space)
                                : ask_drive(*d, hostlink::request::State{d->host->host_path()}));
        });
    if (r.dos_code != 0) {
        return r.dos_code;
    }
    out = free_space_of(r.total_bytes, r.free_bytes);
    return 0;
}

uint16_t DosKernel::make_directory(const std::string& dos_path) {
    Target t = target_of(dos_path);
    if (t.error != 0) {
        return t.error;
    }
    if (t.path.empty()) {
        return dosbase::dos_error::access_denied;  // the root exists
    }
    Drive& d = drives_[t.drive];
    hostlink::request::MakeDirectory request{{d.host->host_path(), t.path}};
    return on_drive<hostlink::DoneReply>(t.drive, CriticalArea::directory, true,
                                         [&](int) { return ask_drive(d, request); })
        .dos_code;
}

uint16_t DosKernel::remove_directory(const std::string& dos_path) {
    Target t = target_of(dos_path);
    if (t.error != 0) {
        return t.error;
    }
    if (t.path.empty()) {
        return dosbase::dos_error::access_denied;
    }
    Drive& d = drives_[t.drive];
    const dosbase::DosPath& current = d.directory;
    bool is_current = current.size() == t.path.size() &&
                      std::equal(t.path.begin(), t.path.end(), current.begin(),
                                 [](const std::string& a, const std::string& b) {
                                     return dosbase::equal_ignoring_case(a, b);
                                 });
    if (is_current) {
        return dosbase::dos_error::current_directory;
    }
    hostlink::request::RemoveDirectory request{{d.host->host_path(), t.path}};
    return on_drive<hostlink::DoneReply>(t.drive, CriticalArea::directory, true,
                                         [&](int) { return ask_drive(d, request); })
        .dos_code;
}

uint16_t DosKernel::change_directory(const std::string& dos_path) {
    Target t = target_of(dos_path);
    if (t.error != 0) {
        return t.error;
    }
    if (dos_path.empty() || dosbase::dos_string(t.path).size() > dosbase::max_directory_length) {
        return dosbase::dos_error::path_not_found;
    }
    Drive& d = drives_[t.drive];
    hostlink::request::ChangeDirectory request{{d.host->host_path(), t.path}};
    hostlink::DoneReply r = on_drive<hostlink::DoneReply>(
        t.drive, CriticalArea::directory, false, [&](int) { return ask_drive(d, request); });
    if (r.dos_code == 0) {
        dosbase::DosPath upper;
        for (const std::string& part : t.path) {
            upper.push_back(dosbase::ascii_upper(part));
        }
        d.directory = std::move(upper);
    }
    return r.dos_code;
}

uint16_t DosKernel::get_current_directory(uint8_t drive, std::string& out) {
    uint8_t index = drive_index(drive);
    Drive* d = mapped_drive(index);
    if (!d) {
        return dosbase::dos_error::invalid_drive;
    }
    hostlink::StateReply r =
        on_drive<hostlink::StateReply>(index, CriticalArea::directory, false, [&](int attempt) {
            return attempt == 0 ? surveyed(*d, hostlink::DriveHost::Use::directory)
                                : ask_drive(*d, hostlink::request::State{d->host->host_path()});
        });
    if (r.dos_code == 0) {
        out = dosbase::dos_string(d->directory);
    }
    return r.dos_code;
}

std::optional<std::string> DosKernel::host_path_on(uint8_t drive, const dosbase::DosPath& path) {
    Drive& d = drives_[drive];
    const std::string& root = d.host->host_path();
    std::optional<hostlink::FoundReply> reply =
        ask_drive(d, hostlink::request::Resolve{{root, path}});
    if (reply && reply->fault == 0) {
        // Empty only for a path that a link would take out of its drive.
        return reply->host_path.empty() ? std::nullopt : std::optional(reply->host_path);
    }
    // The drive does not answer: the path as the table spells it.
    std::string out = root;
    for (const std::string& part : path) {
        out = dosbase::join_host(out, part);
    }
    return out;
}

std::optional<std::string> DosKernel::host_path(std::string_view dos_path) {
    settle_start();
    Target t = target_of(dos_path);
    if (t.error != 0) {
        return std::nullopt;
    }
    return host_path_on(t.drive, t.path);
}

std::string DosKernel::current_host_path() {
    settle_start();
    Drive* d = mapped_drive(current_drive_);
    if (!d) {
        return options_.host_cwd;
    }
    return host_path_on(current_drive_, d->directory).value_or(d->host->host_path());
}

// ---- the interpreter's host ----

interpreter::CurrentPlace DosKernel::current_place() {
    settle_start();
    interpreter::CurrentPlace place;
    Drive* d = mapped_drive(current_drive_);
    if (!d) {
        place.host_path = options_.host_cwd;
        return place;
    }
    place.dos_path =
        std::string(1, char('A' + current_drive_)) + ":\\" + dosbase::dos_string(d->directory);
    std::optional<hostlink::FoundReply> reply =
        ask_drive(*d, hostlink::request::Resolve{{d->host->host_path(), d->directory}});
    place.reachable = reply && reply->fault == 0 && !reply->host_path.empty();
    place.host_path = place.reachable ? reply->host_path : current_host_path();
    return place;
}

interpreter::Search DosKernel::search_on(hostlink::DriveHost& host, const std::string& directory,
                                         std::string_view name) {
    std::optional<hostlink::FoundReply> reply =
        host.call(hostlink::request::FindProgram{directory, std::string(name)}, wait_hooks());
    interpreter::Search out;
    if (!reply || reply->fault != 0) {
        out.answer = interpreter::Answer::no_answer;
    } else if (reply->found == hostlink::Found::yes) {
        out.answer = interpreter::Answer::found;
        out.path = reply->host_path;
    }
    return out;
}

interpreter::Search DosKernel::find_in_current_directory(std::string_view name) {
    settle_start();
    Drive* d = mapped_drive(current_drive_);
    if (!d) {
        return search_on(*host_calls_, options_.host_cwd, name);
    }
    return search_on(*d->host, current_host_path(), name);
}

interpreter::Search DosKernel::find_in(const std::string& host_directory, std::string_view name) {
    return search_on(*host_calls_, host_directory, name);
}

bool DosKernel::executable(const std::string& path) {
    std::optional<hostlink::FoundReply> reply = ask_host(hostlink::request::Executable{path});
    return reply && reply->found == hostlink::Found::yes;
}

}  // namespace voltab::doskernel
