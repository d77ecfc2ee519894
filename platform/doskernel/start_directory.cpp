// Where DOS starts: the drive and directory that hold the host's working directory, as the
// drives' helpers tell it (a drive's root may be written through a link, so only the host can
// say), settled at the first call that needs the current place.
#include "platform/doskernel/dos_kernel.h"

namespace voltab::doskernel {

void DosKernel::ask_start_directory() {
    if (options_.host_cwd.empty() || !options_.start_place) {
        start_settled_ = true;
        return;
    }
    for (std::unique_ptr<Drive>& d : drives_) {
        if (d) {
            start_asked_[d->index()] =
                d->channel().ask(hostlink::request::StartDirectory{d->root(), options_.host_cwd});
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
    Drive* best = nullptr;
    uint64_t best_length = 0;
    dosbase::DosPath best_directory;
    for (uint8_t i = 0; i < dosbase::drive_count; ++i) {
        Drive* d = drives_[i].get();
        std::optional<hostlink::HelperChannel::Asked>& asked = start_asked_[i];
        if (!d || !asked) {
            continue;
        }
        std::optional<hostlink::StartReply> reply =
            d->channel().take<hostlink::StartReply>(*asked, context_.wait_hooks());
        asked.reset();
        if (!reply || reply->fault != 0 || reply->found != hostlink::Found::yes) {
            continue;
        }
        if (!best || reply->root_length > best_length) {
            best = d;
            best_length = reply->root_length;
            best_directory = reply->directory;
        }
    }
    if (best) {
        current_drive_ = best->index();
        best->set_directory(std::move(best_directory));
    }
}

}  // namespace voltab::doskernel
