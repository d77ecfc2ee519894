// The drive and directory functions of int 21h: 0Eh, 36h, 39h, 3Ah, 3Bh, 47h, and the paths
// the kernel offers the rest of the platform.
#include "platform/dosbase/dos_errors.h"
#include "platform/doskernel/dos_kernel.h"

namespace voltab::doskernel {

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
    Drive* d = mapped_drive(drive_index(drive));
    if (!d) {
        return 0xFFFF;
    }
    survey_pass(*d, Drive::Use::space);
    hostlink::StateReply state;
    if (uint16_t error = d->state(Drive::Use::space, state); error != 0) {
        return error;
    }
    out = free_space_of(state.total_bytes, state.free_bytes);
    return 0;
}

uint16_t DosKernel::make_directory(const std::string& dos_path) {
    Target t = target_of(dos_path);
    return t.error != 0 ? t.error : t.drive->make_directory(t.path);
}

uint16_t DosKernel::remove_directory(const std::string& dos_path) {
    Target t = target_of(dos_path);
    return t.error != 0 ? t.error : t.drive->remove_directory(t.path);
}

uint16_t DosKernel::change_directory(const std::string& dos_path) {
    Target t = target_of(dos_path);
    if (t.error != 0) {
        return t.error;
    }
    if (dos_path.empty() || dosbase::dos_string(t.path).size() > dosbase::max_directory_length) {
        return dosbase::dos_error::path_not_found;
    }
    return t.drive->change_directory(t.path);
}

uint16_t DosKernel::get_current_directory(uint8_t drive, std::string& out) {
    Drive* d = mapped_drive(drive_index(drive));
    if (!d) {
        return dosbase::dos_error::invalid_drive;
    }
    survey_pass(*d, Drive::Use::directory);
    hostlink::StateReply state;
    uint16_t error = d->state(Drive::Use::directory, state);
    if (error == 0) {
        out = dosbase::dos_string(d->directory());
    }
    return error;
}

std::optional<std::string> DosKernel::host_path(std::string_view dos_path) {
    settle_start();
    Target t = target_of(dos_path);
    if (t.error != 0) {
        return std::nullopt;
    }
    return t.drive->host_path(t.path);
}

const std::string* DosKernel::found_place() const {
    const Drive* d = drives_[current_drive_].get();
    return found_place_ && d && found_place_->drive == current_drive_ &&
                   found_place_->directory == d->directory()
               ? &found_place_->host_path
               : nullptr;
}

void DosKernel::remember_place(const std::string& host_path) {
    found_place_ = FoundPlace{current_drive_, drives_[current_drive_]->directory(), host_path};
}

std::optional<std::string> DosKernel::spelled_path(std::string_view dos_path) {
    settle_start();
    Target t = target_of(dos_path);
    return t.error != 0 ? std::nullopt : std::optional(t.drive->spelled(t.path));
}

std::optional<uint8_t> DosKernel::drive_of(std::string_view dos_path) {
    settle_start();
    Target t = target_of(dos_path);
    return t.error != 0 ? std::nullopt : std::optional(t.drive->index());
}

std::string DosKernel::current_host_path() {
    settle_start();
    Drive* d = mapped_drive(current_drive_);
    if (!d) {
        return options_.host_cwd;
    }
    if (const std::string* found = found_place()) {
        return *found;
    }
    bool answered = false;
    std::optional<std::string> path = d->host_path(d->directory(), &answered);
    if (answered && path) {
        remember_place(*path);
    }
    return path.value_or(d->root().path());
}

}  // namespace voltab::doskernel
