// Where DOS starts: the drive and directory that hold the host's working directory, as the
// drives' helpers tell it (a drive's root may be written through a link, so only the host can
// say), settled at the first call that needs the current place.
#include "platform/doskernel/dos_kernel.h"

namespace voltab::doskernel {

void DosKernel::ask_start_directory() {
    if (options_.host_cwd.empty()) {
        start_settled_ = true;
        return;
    }
    for (Drive& d : drives_) {
        if (d.mapped) {
            d.host->ask_start(options_.host_cwd);
        }
    }
}

void DosKernel::settle_start() {
    if (start_settled_) {
        return;
    }
    start_settled_ = true;
    // The drive whose real root is the longest one holding the working directory; the first
    // such drive on a tie. A drive that does not answer in time takes no part.
    std::optional<uint8_t> best;
    uint64_t best_length = 0;
    dosbase::DosPath best_directory;
    for (uint8_t i = 0; i < dosbase::drive_count; ++i) {
        Drive& d = drives_[i];
        if (!d.mapped) {
            continue;
        }
        std::optional<hostlink::StartReply> reply = d.host->take_start(wait_hooks());
        if (!reply || reply->fault != 0 || reply->found != hostlink::Found::yes) {
            continue;
        }
        if (!best || reply->root_length > best_length) {
            best = i;
            best_length = reply->root_length;
            best_directory = reply->directory;
        }
    }
    if (best) {
        current_drive_ = *best;
        drives_[*best].directory = std::move(best_directory);
    }
}

}  // namespace voltab::doskernel
