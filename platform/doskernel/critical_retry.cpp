// A drive's fault as DOS reports it: int 24h through the vector table, retried as often as
// the handler asks (three times at most), failed otherwise.
#include <cerrno>

#include "platform/doskernel/dos_errors.h"
#include "platform/doskernel/dos_kernel.h"

namespace voltab::doskernel {

namespace {

constexpr int critical_retries = 3;  // "retry" from int 24h, then the call fails

}  // namespace

HostReply DosKernel::on_drive(uint8_t drive, CriticalArea area, bool write,
                              const std::function<std::optional<HostReply>(int attempt)>& ask) {
    for (int attempt = 0;; ++attempt) {
        std::optional<HostReply> reply = ask(attempt);
        HostReply outcome;
        if (reply) {
            outcome = std::move(*reply);
        } else {
            outcome.fault = ETIMEDOUT;  // past the deadline, or still stuck from before
        }
        if (outcome.fault == 0) {
            return outcome;
        }
        uint8_t code = critical_code_of(outcome.fault);
        // Ignore and abort are not offered to a program that asked: both fail the call.
        CriticalAction action = issue_critical_error(pc_, drive, code, area, write, device_header);
        if (action != CriticalAction::retry || attempt >= critical_retries) {
            HostReply failed;
            failed.dos_code = dos_error::fail_on_int24;
            return failed;
        }
    }
}

}  // namespace voltab::doskernel
