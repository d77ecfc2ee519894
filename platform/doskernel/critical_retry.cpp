// A drive's fault as DOS reports it: int 24h through the vector table, retried as often as
// the handler asks (three times at most), failed otherwise.
#include <cerrno>

#include "platform/dosbase/dos_errors.h"
#include "platform/doskernel/dos_kernel.h"

namespace voltab::doskernel {

namespace {

constexpr int critical_retries = 3;  // "retry" from int 24h, then the call fails

}  // namespace

bool DosKernel::critical_retry(uint8_t drive, CriticalArea area, bool write, int fault,
                               int attempt) {
    uint8_t code = dosbase::critical_code_of(fault);
    // Ignore and abort are not offered to a program that asked: both fail the call.
    CriticalAction action = issue_critical_error(pc_, drive, code, area, write, device_header);
    return action == CriticalAction::retry && attempt < critical_retries;
}

}  // namespace voltab::doskernel
