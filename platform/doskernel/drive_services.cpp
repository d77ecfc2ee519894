// The drive and directory functions of int 21h: 0Eh, 36h, 39h, 3Ah, 3Bh, 47h, and the path
// resolution the kernel offers the rest of the platform.
#include <cerrno>

#include "platform/doskernel/dos_errors.h"
#include "platform/doskernel/dos_kernel.h"

namespace voltab::doskernel {

namespace {

// The drive's own directory, checked: a drive that is reachable now answers.
HostOutcome probe_root(HostFs& fs, const std::string& root) {
    HostOutcome out;
    struct stat st {};
    int error = fs.stat(root, st);
    if (error == 0 && !S_ISDIR(st.st_mode)) {
        error = ENOTDIR;
    }
    // Whatever stops the drive's own directory makes the drive unusable.
    out.fault = error == 0 ? 0 : classify_errno(error, 0).drive_fault ? error : ENOENT;
    return out;
}

HostOutcome fault_of(const Lookup& l) {
    HostOutcome out;
    out.fault = l.error;
    return out;
}

HostOutcome dos_failure(uint16_t code) {
    HostOutcome out;
    out.dos_code = code;
    return out;
}

HostOutcome from_errno(int error, uint16_t missing) {
    HostError e = classify_errno(error, missing);
    HostOutcome out;
    if (e.drive_fault) {
        out.fault = error;
    } else {
        out.dos_code = e.dos_code;
    }
    return out;
}

}  // namespace

uint8_t DosKernel::select_disk(uint8_t drive) {
    // An unmapped letter leaves the current drive as it is, as DOS does.
    if (mapped_drive(drive)) {
        current_drive_ = drive;
    }
    return drive_count;
}

uint16_t DosKernel::free_space(uint8_t drive, FreeSpace& out) {
    uint8_t index = drive == 0 ? current_drive_ : uint8_t(drive - 1);
    if (!mapped_drive(index)) {
        return 0xFFFF;
    }
    HostOutcome r =
        on_drive(index, CriticalArea::fat, false, [](HostFs& fs, const std::string& root) {
            HostOutcome o = probe_root(fs, root);
            if (o.fault != 0) {
                return o;
            }
            struct statvfs vfs {};
            int error = fs.statvfs(root, vfs);
            if (error != 0) {
                o.fault = error;  // the drive's root answers no more: a fault, whatever errno says
                return o;
            }
            o.total_bytes = uint64_t(vfs.f_blocks) * vfs.f_frsize;
            o.free_bytes = uint64_t(vfs.f_bavail) * vfs.f_frsize;
            return o;
        });
    if (r.dos_code != 0) {
        return r.dos_code;
    }
    out = free_space_of(r.total_bytes, r.free_bytes);
    return 0;
}

uint16_t DosKernel::make_directory(const std::string& dos_path) {
    auto target = target_of(dos_path);
    if (auto* error = std::get_if<uint16_t>(&target)) {
        return *error;
    }
    Target t = std::get<Target>(std::move(target));
    if (t.path.empty()) {
        return dos_error::access_denied;  // the root exists
    }
    HostOutcome r = on_drive(
        t.drive, CriticalArea::directory, true,
        [path = t.path](HostFs& fs, const std::string& root) {
            Lookup l = lookup_host(fs, root, path);
            switch (l.found) {
                case Found::fault:
                    return fault_of(l);
                case Found::yes:
                    return dos_failure(dos_error::access_denied);
                case Found::no_path:
                    return dos_failure(dos_error::path_not_found);
                case Found::no_file:
                    break;
            }
            int error = fs.make_directory(join_host(l.host_path, ascii_upper(path.back())));
            return from_errno(error, dos_error::path_not_found);
        });
    return r.dos_code;
}

uint16_t DosKernel::remove_directory(const std::string& dos_path) {
    auto target = target_of(dos_path);
    if (auto* error = std::get_if<uint16_t>(&target)) {
        return *error;
    }
    Target t = std::get<Target>(std::move(target));
    if (t.path.empty()) {
        return dos_error::access_denied;
    }
    const DosPath& current = drives_[t.drive].directory;
    bool is_current = current.size() == t.path.size() &&
                      std::equal(t.path.begin(), t.path.end(), current.begin(),
                                 [](const std::string& a, const std::string& b) {
                                     return equal_ignoring_case(a, b);
                                 });
    if (is_current) {
        return dos_error::current_directory;
    }
    HostOutcome r =
        on_drive(t.drive, CriticalArea::directory, true,
                 [path = t.path](HostFs& fs, const std::string& root) {
                     Lookup l = lookup_host(fs, root, path);
                     switch (l.found) {
                         case Found::fault:
                             return fault_of(l);
                         case Found::yes:
                             break;
                         case Found::no_file:
                         case Found::no_path:
                             return dos_failure(dos_error::path_not_found);
                     }
                     if (!S_ISDIR(l.st.st_mode)) {
                         return dos_failure(dos_error::path_not_found);
                     }
                     return from_errno(fs.remove_directory(l.host_path), dos_error::path_not_found);
                 });
    return r.dos_code;
}

uint16_t DosKernel::change_directory(const std::string& dos_path) {
    auto target = target_of(dos_path);
    if (auto* error = std::get_if<uint16_t>(&target)) {
        return *error;
    }
    Target t = std::get<Target>(std::move(target));
    if (dos_path.empty() || dos_string(t.path).size() > max_directory_length) {
        return dos_error::path_not_found;
    }
    HostOutcome r = on_drive(t.drive, CriticalArea::directory, false,
                             [path = t.path](HostFs& fs, const std::string& root) {
                                 Lookup l = lookup_host(fs, root, path);
                                 if (l.found == Found::fault) {
                                     return fault_of(l);
                                 }
                                 if (l.found != Found::yes || !S_ISDIR(l.st.st_mode)) {
                                     return dos_failure(dos_error::path_not_found);
                                 }
                                 return HostOutcome{};
                             });
    if (r.dos_code == 0) {
        DosPath upper;
        for (const std::string& part : t.path) {
            upper.push_back(ascii_upper(part));
        }
        drives_[t.drive].directory = std::move(upper);
    }
    return r.dos_code;
}

uint16_t DosKernel::get_current_directory(uint8_t drive, std::string& out) {
    uint8_t index = drive == 0 ? current_drive_ : uint8_t(drive - 1);
    if (!mapped_drive(index)) {
        return dos_error::invalid_drive;
    }
    HostOutcome r = on_drive(index, CriticalArea::directory, false, probe_root);
    if (r.dos_code == 0) {
        out = dos_string(drives_[index].directory);
    }
    return r.dos_code;
}

std::optional<std::string> DosKernel::host_path(std::string_view dos_path) {
    auto target = target_of(dos_path);
    if (!std::holds_alternative<Target>(target)) {
        return std::nullopt;
    }
    Target t = std::get<Target>(std::move(target));
    auto slot = std::make_shared<Lookup>();
    Drive& d = drives_[t.drive];
    bool finished = worker_of(d).run(
        [slot, fs = fs_, root = d.root, path = t.path] { *slot = lookup_host(*fs, root, path); });
    if (!finished) {
        return std::nullopt;
    }
    switch (slot->found) {
        case Found::yes:
            return slot->host_path;
        case Found::no_file:
            // Not there yet (a file a program will make): its place in the existing directory.
            return join_host(slot->host_path, t.path.back());
        default:
            return std::nullopt;
    }
}

std::string DosKernel::current_host_path() {
    Drive* d = mapped_drive(current_drive_);
    if (!d) {
        return options_.host_cwd;
    }
    std::string dos = std::string(1, char('A' + current_drive_)) + ":\\" + dos_string(d->directory);
    if (std::optional<std::string> host = host_path(dos); host) {
        return *host;
    }
    // The drive does not answer: its directory as the table spells it.
    std::string out = d->root;
    for (const std::string& part : d->directory) {
        out = join_host(out, part);
    }
    return out;
}

}  // namespace voltab::doskernel
