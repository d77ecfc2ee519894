// The file functions of int 21h: 3Dh open (read access), 3Eh close, 3Fh read.
#include <cerrno>
#include <thread>

#include "platform/doskernel/dos_errors.h"
#include "platform/doskernel/dos_kernel.h"

namespace voltab::doskernel {

namespace {

constexpr uint8_t access_mask = 0x07;
constexpr uint8_t access_read = 0;
constexpr uint8_t access_read_write = 2;

}  // namespace

uint16_t DosKernel::open_file(const std::string& dos_path, uint8_t mode, uint16_t& handle) {
    uint8_t access = mode & access_mask;
    if (access > access_read_write) {
        return dos_error::invalid_access;
    }
    if (access != access_read) {
        return dos_error::access_denied;  // this DOS opens files for reading only
    }
    auto target = target_of(dos_path);
    if (auto* error = std::get_if<uint16_t>(&target)) {
        return *error;
    }
    Target t = std::get<Target>(std::move(target));
    if (t.path.empty()) {
        return dos_error::file_not_found;
    }
    HostOutcome r = on_drive(t.drive, CriticalArea::directory, false,
                             [path = t.path](HostFs& fs, const std::string& root) {
                                 HostOutcome o;
                                 Lookup l = lookup_host(fs, root, path);
                                 switch (l.found) {
                                     case Found::fault:
                                         o.fault = l.error;
                                         return o;
                                     case Found::no_file:
                                         o.dos_code = dos_error::file_not_found;
                                         return o;
                                     case Found::no_path:
                                         o.dos_code = dos_error::path_not_found;
                                         return o;
                                     case Found::yes:
                                         break;
                                 }
                                 if (!S_ISREG(l.st.st_mode)) {
                                     o.dos_code = dos_error::access_denied;
                                     return o;
                                 }
                                 int error = fs.open_read(l.host_path, o.fd);
                                 HostError e = classify_errno(error, dos_error::file_not_found);
                                 if (e.drive_fault) {
                                     o.fault = error;
                                 } else {
                                     o.dos_code = e.dos_code;
                                 }
                                 return o;
                             });
    if (r.dos_code != 0) {
        return r.dos_code;
    }
    std::optional<uint16_t> added = files_.add(FileTable::File{t.drive, r.fd});
    if (!added) {
        auto fs = fs_;
        int fd = r.fd;
        drives_[t.drive].worker->run([fs, fd] { fs->close(fd); });
        return dos_error::too_many_open_files;
    }
    handle = *added;
    return dos_error::none;
}

uint16_t DosKernel::close_file(uint16_t handle) {
    if (FileTable::is_device(handle)) {
        return dos_error::none;  // the standard devices stay
    }
    std::optional<FileTable::File> file = files_.find(handle);
    if (!file) {
        return dos_error::invalid_handle;
    }
    files_.remove(handle);
    auto fs = fs_;
    int fd = file->fd;
    // On a stuck drive the close gets a thread of its own: the descriptor is let go when the
    // drive comes back, and nobody waits for it.
    DriveWorker& worker = worker_of(drives_[file->drive]);
    if (worker.stuck()) {
        std::thread([fs, fd] { fs->close(fd); }).detach();
    } else {
        worker.run([fs, fd] { fs->close(fd); });
    }
    return dos_error::none;
}

uint16_t DosKernel::read_file(uint16_t handle, uint16_t count, std::string& out) {
    if (FileTable::is_device(handle)) {
        out.clear();  // the devices have nothing to read here: end of file
        return dos_error::none;
    }
    std::optional<FileTable::File> file = files_.find(handle);
    if (!file) {
        return dos_error::invalid_handle;
    }
    HostOutcome r = on_drive(file->drive, CriticalArea::data, false,
                             [fd = file->fd, count](HostFs& fs, const std::string&) {
                                 HostOutcome o;
                                 o.text.resize(count);
                                 size_t got = 0;
                                 int error =
                                     count == 0 ? 0 : fs.read(fd, o.text.data(), count, got);
                                 if (error != 0) {
                                     HostError e = classify_errno(error, dos_error::access_denied);
                                     o.fault = e.drive_fault ? error : 0;
                                     o.dos_code = e.drive_fault ? 0 : e.dos_code;
                                     o.text.clear();
                                     return o;
                                 }
                                 o.text.resize(got);
                                 return o;
                             });
    if (r.dos_code != 0) {
        return r.dos_code;
    }
    out = std::move(r.text);
    return dos_error::none;
}

}  // namespace voltab::doskernel
