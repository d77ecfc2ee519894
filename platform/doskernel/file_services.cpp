// The file functions of int 21h: 3Dh open (read access), 3Eh close, 3Fh read. A file is held
// open by its drive's helper; the kernel knows it by the helper's handle.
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
    FileTable::File file;
    if (uint16_t error = t.drive->open(t.path, file); error != 0) {
        return error;
    }
    std::optional<uint16_t> added = files_.add(file);
    if (!added) {
        t.drive->close(file);
        return dosbase::dos_error::too_many_open_files;
    }
    handle = *added;
    return dosbase::dos_error::none;
}

uint16_t DosKernel::close_file(uint16_t handle) {
    if (FileTable::is_device(handle)) {
        return dosbase::dos_error::none;  // the standard devices stay
    }
    FileTable::File* file = files_.find(handle);
    if (!file) {
        return dosbase::dos_error::invalid_handle;
    }
    drives_[file->drive]->close(*file);
    files_.remove(handle);
    return dosbase::dos_error::none;
}

uint16_t DosKernel::read_file(uint16_t handle, uint16_t count, std::string& out) {
    if (FileTable::is_device(handle)) {
        out.clear();  // the devices have nothing to read here: end of file
        return dosbase::dos_error::none;
    }
    FileTable::File* file = files_.find(handle);
    if (!file) {
        return dosbase::dos_error::invalid_handle;
    }
    return drives_[file->drive]->read(*file, count, out);
}

}  // namespace voltab::doskernel
