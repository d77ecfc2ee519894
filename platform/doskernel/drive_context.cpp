#include "platform/doskernel/drive_context.h"

#include "platform/dosbase/dos_errors.h"

namespace voltab::doskernel {

namespace {

constexpr int critical_retries = 3;  // "retry" from int 24h, then the call fails

}  // namespace

bool DriveContext::retry(uint8_t drive, CriticalArea area, bool write, int fault, int attempt) {
    const uint8_t code = dosbase::critical_code_of(fault);
    const CriticalAction action =
        issue_critical_error(pc_, drive, code, area, write, device_header);
    const bool again = action == CriticalAction::retry && attempt < critical_retries;
    if (!again) {
        last_fault_ = fault;
    }
    return again;
}

hostlink::WaitHooks DriveContext::wait_hooks() {
    hostlink::WaitHooks hooks;
    hooks.on_slow = [this] { pc_.show_screen(); };
    if (pc::Attention* attention = pc_.attention()) {
        hooks.attention_fd = attention->attention_fd();
        hooks.on_attention = [attention] { attention->check_attention(); };
    }
    return hooks;
}

uint64_t DriveContext::pass() {
    // Both only grow, so their sum changes whenever either does.
    return pc_.keyboard().keys_read() + passes_begun_;
}

}  // namespace voltab::doskernel
