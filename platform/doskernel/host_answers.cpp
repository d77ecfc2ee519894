// How the kernel gets its answers from the drives' hosts: one request to a drive and its reply
// within the deadline; the drives' state asked of every drive at once; the calls on no drive.
#include "platform/doskernel/dos_kernel.h"

namespace voltab::doskernel {

hostlink::WaitHooks DosKernel::wait_hooks() {
    hostlink::WaitHooks hooks;
    // A slow drive keeps the program waiting: what it has drawn is shown meanwhile.
    hooks.on_slow = [this] { pc_.show_screen(); };
    if (pc::Attention* attention = pc_.attention()) {
        hooks.attention_fd = attention->attention_fd();
        hooks.on_attention = [attention] { attention->check_attention(); };
    }
    return hooks;
}

void DosKernel::ask_all(hostlink::DriveHost::Use use) {
    const auto now = hostlink::DriveHost::Clock::now();
    const uint64_t pass = pc_.keyboard().keys_read();
    // The drives to ask whose helper has gone (its process killed, say) get new helpers in one
    // launch, so one process again, rather than one each as each finds its own gone.
    std::vector<hostlink::DriveHost*> orphaned;
    for (Drive& d : drives_) {
        if (d.mapped && !d.host->state_fresh(use, now, pass) && d.host->helper_gone()) {
            orphaned.push_back(d.host.get());
        }
    }
    if (!orphaned.empty()) {
        std::vector<hostlink::Launched> helpers = helpers_->launch(orphaned.size());
        for (size_t i = 0; i < orphaned.size(); ++i) {
            orphaned[i]->replace_helper(std::move(helpers[i]));
        }
    }
    for (Drive& d : drives_) {
        if (d.mapped) {
            d.host->ask_state(use, now, pass);
        }
    }
}

void DosKernel::survey_drives() {
    ask_all(hostlink::DriveHost::Use::directory);
}

std::optional<hostlink::StateReply> DosKernel::surveyed(Drive& d, hostlink::DriveHost::Use use) {
    if (!d.host->state_fresh(use, hostlink::DriveHost::Clock::now(), pc_.keyboard().keys_read())) {
        ask_all(use);
    }
    return d.host->take_state(use, wait_hooks());
}

std::vector<DriveStatus> DosKernel::drive_statuses() {
    std::vector<DriveStatus> out;
    for (uint8_t i = 0; i < dosbase::drive_count; ++i) {
        Drive& d = drives_[i];
        if (!d.mapped) {
            continue;
        }
        DriveStatus status;
        status.letter = char('A' + i);
        status.host_path = d.host->host_path();
        std::optional<hostlink::StateReply> state = surveyed(d, hostlink::DriveHost::Use::space);
        status.ready = state && state->ok();
        status.space_known = status.ready && state->space_fault == 0;
        if (status.space_known) {
            status.total_bytes = state->total_bytes;
            status.free_bytes = state->free_bytes;
        }
        out.push_back(std::move(status));
    }
    return out;
}

}  // namespace voltab::doskernel
