// The file functions of int 21h: 3Dh open (read access), 3Eh close, 3Fh read. A file is held
// open by its drive's helper; the kernel knows it by the helper's handle.
#include <cerrno>

#include "platform/dosbase/dos_errors.h"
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
        return dosbase::dos_error::invalid_access;
    }
    if (access != access_read) {
        return dosbase::dos_error::access_denied;  // this DOS opens files for reading only
    }
    Target t = target_of(dos_path);
    if (t.error != 0) {
        return t.error;
    }
    if (t.path.empty()) {
        return dosbase::dos_error::file_not_found;
    }
    Drive& d = drives_[t.drive];
    hostlink::request::Open request{{d.host->host_path(), t.path}};
    hostlink::OpenReply r = on_drive<hostlink::OpenReply>(
        t.drive, CriticalArea::directory, false, [&](int) { return ask_drive(d, request); });
    if (r.dos_code != 0) {
        return r.dos_code;
    }
    const uint64_t opener = d.host->generation();
    std::optional<uint16_t> added = files_.add(FileTable::File{t.drive, r.handle, opener});
    if (!added) {
        d.host->post_on(opener, hostlink::request::Close{r.handle});
        return dosbase::dos_error::too_many_open_files;
    }
    handle = *added;
    return dosbase::dos_error::none;
}

uint16_t DosKernel::close_file(uint16_t handle) {
    if (FileTable::is_device(handle)) {
        return dosbase::dos_error::none;  // the standard devices stay
    }
    std::optional<FileTable::File> file = files_.find(handle);
    if (!file) {
        return dosbase::dos_error::invalid_handle;
    }
    files_.remove(handle);
    // Nobody waits: on a stuck drive the helper closes the file once it is back. A helper that
    // is gone took its files with it.
    drives_[file->drive].host->post_on(file->generation,
                                       hostlink::request::Close{file->helper_handle});
    return dosbase::dos_error::none;
}

uint16_t DosKernel::read_file(uint16_t handle, uint16_t count, std::string& out) {
    if (FileTable::is_device(handle)) {
        out.clear();  // the devices have nothing to read here: end of file
        return dosbase::dos_error::none;
    }
    std::optional<FileTable::File> file = files_.find(handle);
    if (!file) {
        return dosbase::dos_error::invalid_handle;
    }
    Drive& d = drives_[file->drive];
    hostlink::request::Read request{file->helper_handle, count};
    hostlink::ReadReply r =
        on_drive<hostlink::ReadReply>(file->drive, CriticalArea::data, false, [&](int) {
            // Only the helper that opened the file holds it: once it is gone, the drive is not
            // ready for this file any more, at a retry too.
            return d.host->call_on(file->generation, request, wait_hooks());
        });
    if (r.dos_code != 0) {
        return r.dos_code;
    }
    out = std::move(r.data);
    return dosbase::dos_error::none;
}

}  // namespace voltab::doskernel
