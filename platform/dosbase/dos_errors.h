#pragma once

#include <cstdint>

namespace voltab::dosbase {

// DOS error codes returned in AX with carry set.
namespace dos_error {
inline constexpr uint16_t none = 0;
inline constexpr uint16_t invalid_function = 1;
inline constexpr uint16_t file_not_found = 2;
inline constexpr uint16_t path_not_found = 3;
inline constexpr uint16_t too_many_open_files = 4;
inline constexpr uint16_t access_denied = 5;
inline constexpr uint16_t invalid_handle = 6;
inline constexpr uint16_t insufficient_memory = 8;
inline constexpr uint16_t invalid_block = 9;
inline constexpr uint16_t invalid_access = 12;
inline constexpr uint16_t invalid_drive = 15;
inline constexpr uint16_t current_directory = 16;
inline constexpr uint16_t fail_on_int24 = 83;
}  // namespace dos_error

// Critical-error codes handed to int 24h in DI's low byte.
namespace critical_code {
inline constexpr uint8_t write_protect = 0x00;
inline constexpr uint8_t drive_not_ready = 0x02;
inline constexpr uint8_t general_failure = 0x0C;
}  // namespace critical_code

// How a host errno reaches the DOS caller: as a plain DOS error, or as a drive fault that
// goes through int 24h first.
struct HostError {
    bool drive_fault = false;
    uint16_t dos_code = 0;  // when not a fault
    uint8_t critical = 0;   // when a fault
};

// `missing` is the DOS code for ENOENT (2 for a file, 3 for a directory path).
HostError classify_errno(int error, uint16_t missing);
// The critical-error code of a drive fault.
uint8_t critical_code_of(int error);

}  // namespace voltab::dosbase
