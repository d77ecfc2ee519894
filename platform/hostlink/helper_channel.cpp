/*
 * Keeps one link to a helper and swaps in a new one when that helper is gone. Fresh calls and
 * background asks go out through send(), whose link() may replace the helper first; calls on a
 * held file and posts use link_ directly and so never replace it. A ticket means something only
 * together with its generation: each link numbers its tickets from 1, so an old ticket could match
 * a different call on a newer link.
 */
#include "platform/hostlink/helper_channel.h"

namespace voltab::hostlink {

HelperChannel::HelperChannel(HelperLauncher* launcher, dosbase::Deadline deadline, OnStuck on_stuck,
                             Launched helper)
    : launcher_(launcher),
      deadline_(deadline),
      on_stuck_(on_stuck),
      link_(std::make_unique<HelperLink>(std::move(helper), deadline)) {}

void HelperChannel::replace(Launched helper) {
    link_ = std::make_unique<HelperLink>(std::move(helper), deadline_);
    ++generation_;
}

HelperLink& HelperChannel::link() {
    // hung_up() polls the socket, so a helper that ended while idle is noticed before anything is
    // sent. Without a launcher the new link has socket -1, and every pass through here replaces it
    // again and raises the generation.
    if (link_->hung_up() || (on_stuck_ == OnStuck::replace && link_->stuck())) {
        // A stuck helper is left to its call; it ends after it.
        replace(launcher_ ? launcher_->launch_one() : Launched{});
    }
    return *link_;
}

std::optional<HelperLink::Ticket> HelperChannel::send(const HostRequest& request) {
    std::optional<HelperLink::Ticket> ticket = link().send(request);
    // A stuck helper or a full socket gives no ticket either, but leaves the link up, so neither
    // causes a second send.
    if (!ticket && link_->gone()) {
        ticket = link().send(request);  // it died since its last call: a new one
    }
    return ticket;
}

std::optional<HostReply> HelperChannel::wait_or_forget(HelperLink::Ticket ticket,
                                                       const WaitHooks& hooks,
                                                       std::optional<Clock::time_point> until) {
    std::optional<HostReply> reply;
    try {
        reply = link_->wait(ticket, hooks, until);
    } catch (...) {
        link_->forget(ticket);
        throw;
    }
    if (!reply) {
        link_->forget(ticket);
    }
    return reply;
}

std::optional<HostReply> HelperChannel::call_any(const HostRequest& request,
                                                 const WaitHooks& hooks) {
    // Both attempts share this end: with a deadline of 5 s and a helper that dies after 2 s, the
    // second has 3 s left.
    const Clock::time_point until = Clock::now() + deadline_;
    std::optional<HostReply> reply;
    for (int attempt = 0; attempt < 2 && !reply; ++attempt) {
        std::optional<HelperLink::Ticket> ticket = send(request);
        if (!ticket) {
            break;
        }
        reply = wait_or_forget(*ticket, hooks, until);
        // A helper that died under the call: once more, of the one in its place.
        if (!reply && (!link_->gone() || !repeatable(request) || Clock::now() >= until)) {
            break;
        }
    }
    return reply;
}

std::optional<HostReply> HelperChannel::call_held(uint64_t generation, const HostRequest& request,
                                                  const WaitHooks& hooks) {
    // link_ rather than link(): a replacement would not have the file open.
    if (generation != generation_ || link_->gone()) {
        return std::nullopt;
    }
    std::optional<HelperLink::Ticket> ticket = link_->send(request);
    return ticket ? wait_or_forget(*ticket, hooks, std::nullopt) : std::nullopt;
}

void HelperChannel::post_on(uint64_t generation, const request::Close& request) {
    if (generation == generation_ && !link_->gone()) {
        link_->post(request);
    }
}

std::optional<HelperChannel::Asked> HelperChannel::ask(const HostRequest& request) {
    std::optional<HelperLink::Ticket> ticket = send(request);
    if (!ticket) {
        return std::nullopt;
    }
    // The generation is read after send(), which may just have raised it.
    return Asked{*ticket, generation_, request, Clock::now() + deadline_};
}

std::optional<HostReply> HelperChannel::take_any(const Asked& asked, const WaitHooks& hooks) {
    if (asked.generation == generation_ && !link_->gone()) {
        std::optional<HostReply> reply = wait_or_forget(asked.ticket, hooks, asked.until);
        // No reply with the link still up means the time ran out, which is not asked again.
        if (reply || !link_->gone()) {
            return reply;
        }
    }
    // Its helper died under it (or was replaced since): once more, of the one in its place.
    if (!repeatable(asked.request) || Clock::now() >= asked.until) {
        return std::nullopt;
    }
    std::optional<HelperLink::Ticket> ticket = send(asked.request);
    return ticket ? wait_or_forget(*ticket, hooks, asked.until) : std::nullopt;
}

void HelperChannel::drop(const Asked& asked) {
    // A ticket of an earlier generation went with its link.
    if (asked.generation == generation_) {
        link_->forget(asked.ticket);
    }
}

}  // namespace voltab::hostlink
