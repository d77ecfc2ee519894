#include "platform/dosbase/dos_errors.h"

#include <cerrno>

namespace voltab::dosbase {

uint8_t critical_code_of(int error) {
    switch (error) {
        case ENOENT:  // the drive's own directory is gone
        case ENOTDIR:
        case ENOTCONN:
        case EHOSTDOWN:
        case EHOSTUNREACH:
        case ENETDOWN:
        case ENETUNREACH:
        case ETIMEDOUT:
        case ENOMEDIUM:
        case ENODEV:
        case ENXIO:
        case ECONNREFUSED:
        case ECONNRESET:
        case ECONNABORTED:
            return critical_code::drive_not_ready;
        case EROFS:
            return critical_code::write_protect;
        default:  // EIO, ESTALE and whatever else a broken drive says
            return critical_code::general_failure;
    }
}

HostError classify_errno(int error, uint16_t missing) {
    switch (error) {
        case 0:
            return {};
        case ENOENT:
            return {false, missing, 0};
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return {false, dos_error::path_not_found, 0};
        case EACCES:
        case EPERM:
        case EEXIST:
        case ENOTEMPTY:
        case EISDIR:
        case EBUSY:
        case EINVAL:
        case ENOSPC:
        case EDQUOT:
        case EMLINK:
            return {false, dos_error::access_denied, 0};
        case EMFILE:
        case ENFILE:
            return {false, dos_error::too_many_open_files, 0};
        default:
            return {true, 0, critical_code_of(error)};
    }
}

}  // namespace voltab::dosbase
