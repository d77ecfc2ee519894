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

ExtendedError extended_error_of(uint16_t dos_code, int fault) {
    constexpr uint8_t retry_later = 2;
    constexpr uint8_t abort = 4;
    constexpr uint8_t ask_user = 7;
    constexpr uint8_t block_device = 2;
    constexpr uint8_t network = 3;
    constexpr uint8_t unknown_place = 1;
    constexpr uint16_t critical_base = 19;
    if (dos_code != dos_error::fail_on_int24) {
        const bool missing =
            dos_code == dos_error::file_not_found || dos_code == dos_error::path_not_found;
        return {dos_code, missing ? error_class::not_found : error_class::application, abort,
                unknown_place};
    }
    const uint16_t code = uint16_t(critical_base + critical_code_of(fault));
    switch (fault) {
        case ENOENT:  // the drive's own directory is gone
        case ENOTDIR:
            return {code, error_class::not_found, ask_user, block_device};
        case ENOMEDIUM:
        case ENODEV:
        case ENXIO:
        case EROFS:
            return {code, error_class::media, ask_user, block_device};
        case EIO:
            return {code, error_class::hardware, abort, block_device};
        default:
            break;
    }
    if (critical_code_of(fault) == critical_code::drive_not_ready) {
        return {code, error_class::temporary, retry_later, network};
    }
    return {code, error_class::unknown, abort, unknown_place};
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
