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

// What DOS 59h tells of the last call that failed: the extended error code, its class (what
// kind of trouble), the suggested action and where it happened.
struct ExtendedError {
    uint16_t code = 0;
    uint8_t error_class = 0;
    uint8_t action = 0;
    uint8_t locus = 0;
    friend bool operator==(const ExtendedError&, const ExtendedError&) = default;
};

namespace error_class {
inline constexpr uint8_t temporary = 2;  // it should go away: a share that does not answer now
inline constexpr uint8_t hardware = 5;
inline constexpr uint8_t application = 7;
inline constexpr uint8_t not_found = 8;
inline constexpr uint8_t media = 11;
inline constexpr uint8_t unknown = 13;
}  // namespace error_class

// The extended error of a call that failed with `dos_code`; for one failed through int 24h
// (83), of the drive fault `fault` (an errno) behind it: its critical code + 19, and the class
// that tells a share out of reach (temporary) from a directory that is gone (not found).
ExtendedError extended_error_of(uint16_t dos_code, int fault);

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
