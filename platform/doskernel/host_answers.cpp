// How the kernel gets its answers from the helpers: one request to a drive's helper and its
// reply within the deadline; the drives' state and space asked of every drive at once; the
// helper for calls on no drive, replaced when it is stuck.
#include "platform/doskernel/dos_kernel.h"

namespace voltab::doskernel {

WaitHooks DosKernel::wait_hooks() {
    WaitHooks hooks;
    // A slow drive keeps the program waiting: what it has drawn is shown meanwhile.
    hooks.on_slow = [this] { pc_.show_screen(); };
    if (pc::Attention* attention = pc_.attention()) {
        hooks.attention_fd = attention->attention_fd();
        hooks.on_attention = [attention] { attention->check_attention(); };
    }
    return hooks;
}

std::optional<HostReply> DosKernel::ask_drive(Drive& d, const HostRequest& request) {
    if (!d.link || d.link->gone()) {
        d.link = new_link();  // the helper ended: the next call gets a new one
    }
    std::optional<HelperLink::Ticket> ticket = d.link->send(request);
    if (!ticket) {
        return std::nullopt;
    }
    std::optional<HostReply> reply;
    try {
        reply = d.link->wait(*ticket, wait_hooks());
    } catch (...) {
        d.link->forget(*ticket);
        throw;
    }
    if (!reply) {
        d.link->forget(*ticket);
    }
    return reply;
}

bool DosKernel::fresh(const Survey& s, HelperLink::Clock::time_point now) const {
    return s.ticket && !s.used && now - s.asked <= options_.drive_timeout;
}

void DosKernel::ask_all(SurveyKind kind) {
    const auto now = HelperLink::Clock::now();
    for (Drive& d : drives_) {
        if (!d.mapped) {
            continue;
        }
        Survey& s = kind == SurveyKind::probe ? d.probe : d.space;
        if (fresh(s, now)) {
            continue;
        }
        if (!d.link || d.link->gone()) {
            d.link = new_link();
        }
        if (s.ticket) {
            d.link->forget(*s.ticket);
        }
        HostRequest request;
        request.kind = kind == SurveyKind::probe ? RequestKind::probe : RequestKind::space;
        request.root = d.root;
        s.ticket = d.link->send(request);  // nothing for a stuck drive: not ready at once
        s.asked = now;
        s.used = false;
    }
}

void DosKernel::survey_drives() {
    ask_all(SurveyKind::probe);
    ask_all(SurveyKind::space);
}

std::vector<DriveStatus> DosKernel::drive_statuses() {
    survey_drives();
    std::vector<DriveStatus> out;
    for (uint8_t i = 0; i < drive_count; ++i) {
        Drive& d = drives_[i];
        if (!d.mapped) {
            continue;
        }
        DriveStatus status;
        status.letter = char('A' + i);
        status.host_directory = d.root;
        std::optional<HostReply> probe = surveyed(d, SurveyKind::probe);
        status.ready = probe && probe->fault == 0 && probe->dos_code == 0;
        std::optional<HostReply> space = surveyed(d, SurveyKind::space);
        if (status.ready && space && space->fault == 0 && space->dos_code == 0) {
            status.space_known = true;
            status.total_bytes = space->total_bytes;
            status.free_bytes = space->free_bytes;
        }
        out.push_back(std::move(status));
    }
    return out;
}

std::optional<HostReply> DosKernel::surveyed(Drive& d, SurveyKind kind) {
    Survey& s = kind == SurveyKind::probe ? d.probe : d.space;
    if (!fresh(s, HelperLink::Clock::now())) {
        ask_all(kind);
    }
    if (!s.ticket) {
        return std::nullopt;
    }
    s.used = true;
    return d.link->wait(*s.ticket, wait_hooks());
}

HelperLink& DosKernel::host_link() {
    if (!host_link_ || host_link_->gone() || host_link_->stuck()) {
        host_link_ = new_link();  // a stuck helper is left to its call; it ends after it
    }
    return *host_link_;
}

std::optional<HostReply> DosKernel::ask_host(const HostRequest& request) {
    HelperLink& link = host_link();
    std::optional<HelperLink::Ticket> ticket = link.send(request);
    if (!ticket) {
        return std::nullopt;
    }
    std::optional<HostReply> reply = link.wait(*ticket, wait_hooks());
    if (!reply) {
        link.forget(*ticket);
    }
    return reply;
}

}  // namespace voltab::doskernel
