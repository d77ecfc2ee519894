#include "platform/hostlink/helper_link.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/hostlink/socket_messages.h"

namespace voltab::hostlink {

namespace {

// The handle of a file the helper opened for the reply, if it did.
std::optional<uint32_t> opened_file(const HostReply& reply) {
    const OpenReply* open = std::get_if<OpenReply>(&reply);
    return open && open->ok() ? std::optional(open->handle) : std::nullopt;
}

}  // namespace

HelperLink::HelperLink(Launched helper, dosbase::Deadline deadline)
    : socket_(helper.socket), life_(std::move(helper.life)), deadline_(deadline) {}

HelperLink::~HelperLink() {
    if (socket_ >= 0) {
        ::close(socket_);
    }
}

void HelperLink::lose_helper() {
    if (socket_ >= 0) {
        ::close(socket_);
        socket_ = -1;
    }
    pending_.clear();
    posted_.clear();
}

bool HelperLink::overdue(Clock::time_point now) const {
    return !pending_.empty() && now - pending_.front().started >= deadline_;
}

bool HelperLink::transmit(const HostRequest& request, bool forgotten) {
    if (socket_ < 0) {
        return false;
    }
    const std::string bytes = encode(request);
    for (;;) {
        if (::send(socket_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) {
            break;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            lose_helper();
        }
        return false;  // a full socket: the helper has not read for a long time
    }
    // Only the first call's start counts until its reply comes; see take().
    const Clock::time_point now = Clock::now();
    pending_.push_back(Pending{next_++, now, now, forgotten});
    return true;
}

std::optional<HelperLink::Ticket> HelperLink::send(const HostRequest& request) {
    if (stuck()) {
        return std::nullopt;
    }
    flush_posted();
    if (!transmit(request, false)) {
        return std::nullopt;
    }
    return pending_.back().ticket;
}

void HelperLink::post(const HostRequest& request) {
    receive(std::nullopt, nullptr);
    posted_.push_back(request);
    flush_posted();
}

void HelperLink::flush_posted() {
    // A full socket keeps them for later: a close dropped would leave the file open.
    while (!posted_.empty() && transmit(posted_.front(), true)) {
        posted_.pop_front();
    }
    if (socket_ < 0) {
        posted_.clear();  // the helper is gone, and what it held with it
    }
}

void HelperLink::take(ReplyMessage message) {
    if (pending_.empty()) {
        return;
    }
    Pending p = pending_.front();
    pending_.pop_front();
    if (!pending_.empty()) {
        // The helper went on to the next one when it was done with this one, however much
        // later the reply is read.
        const Clock::time_point done{
            std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(message.done_ns))};
        pending_.front().started = std::max(pending_.front().sent, std::min(done, Clock::now()));
    }
    if (!p.forgotten) {
        arrived_[p.ticket] = std::move(message.reply);
    } else if (std::optional<uint32_t> handle = opened_file(message.reply)) {
        posted_.push_back(request::Close{*handle});  // opened after all: let it go again
    }
}

void HelperLink::receive(std::optional<Clock::time_point> until, const WaitHooks* hooks,
                         std::optional<Ticket> wanted) {
    if (socket_ < 0) {
        return;
    }
    if (until) {
        pollfd fds[2] = {{socket_, POLLIN, 0}, {-1, POLLIN, 0}};
        if (hooks && hooks->attention_fd >= 0) {
            fds[1].fd = hooks->attention_fd;
        }
        auto left = std::max(*until - Clock::now(), Clock::duration::zero());
        auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        timespec ts{time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
        if (::ppoll(fds, 2, &ts, nullptr) > 0 && (fds[1].revents & POLLIN) && hooks->on_attention) {
            hooks->on_attention();
        }
    }
    for (;;) {
        // The buffer as large as the reply (a read's data), no larger.
        const Arrival arrival = receive_whole(socket_, message_, false);
        if (arrival == Arrival::none) {
            return;
        }
        std::optional<ReplyMessage> reply;
        if (arrival == Arrival::message) {
            reply = decode_reply(message_);
        }
        if (!reply) {
            lose_helper();  // it ended, or it no longer speaks our language
            return;
        }
        take(std::move(*reply));
        flush_posted();
        if (wanted && arrived_.contains(*wanted)) {
            return;  // the rest is taken when it is asked for
        }
    }
}

std::optional<HostReply> HelperLink::wait(Ticket ticket, const WaitHooks& hooks,
                                          std::optional<Clock::time_point> until_at_most) {
    const Clock::time_point begun = Clock::now();
    bool told_slow = false;
    Clock::time_point life_checked = begun;
    for (;;) {
        receive(std::nullopt, nullptr, ticket);
        if (auto it = arrived_.find(ticket); it != arrived_.end()) {
            HostReply reply = std::move(it->second);
            arrived_.erase(it);
            return reply;
        }
        bool waiting = std::any_of(pending_.begin(), pending_.end(),
                                   [&](const Pending& p) { return p.ticket == ticket; });
        const Clock::time_point now = Clock::now();
        if (!waiting || overdue(now) || (until_at_most && now >= *until_at_most)) {
            return std::nullopt;
        }
        if (now - life_checked >= dosbase::life_checked_every) {
            life_checked = now;
            if (life_->dead()) {
                lose_helper();
                return std::nullopt;
            }
        }
        Clock::time_point until = pending_.front().started + deadline_;
        if (until_at_most) {
            until = std::min(until, *until_at_most);
        }
        until = std::min(until, life_checked + dosbase::life_checked_every);
        if (!told_slow && hooks.on_slow) {
            if (now - begun >= dosbase::slow_after) {
                told_slow = true;
                hooks.on_slow();
                continue;
            }
            until = std::min(until, begun + dosbase::slow_after);
        }
        if (now - begun < dosbase::reply_spin) {
            continue;  // looked for again at once
        }
        receive(until, &hooks, ticket);
    }
}

void HelperLink::forget(Ticket ticket) {
    if (auto it = arrived_.find(ticket); it != arrived_.end()) {
        if (std::optional<uint32_t> handle = opened_file(it->second)) {
            post(request::Close{*handle});
        }
        arrived_.erase(it);
        return;
    }
    for (Pending& p : pending_) {
        if (p.ticket == ticket) {
            p.forgotten = true;
        }
    }
}

bool HelperLink::hung_up() {
    if (socket_ >= 0) {
        pollfd p{socket_, POLLIN, 0};
        if ((::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) ||
            life_->dead()) {
            lose_helper();
        }
    }
    return gone();
}

bool HelperLink::on_its_way(Ticket ticket) {
    receive(std::nullopt, nullptr, ticket);
    return !gone() && !arrived_.contains(ticket) &&
           std::any_of(pending_.begin(), pending_.end(),
                       [&](const Pending& p) { return p.ticket == ticket && !p.forgotten; });
}

bool HelperLink::stuck() {
    if (!overdue(Clock::now())) {
        return false;  // whatever has come back, nothing is out for a deadline
    }
    receive(std::nullopt, nullptr);
    if (overdue(Clock::now()) && life_->dead()) {
        lose_helper();  // not stuck but dead: replaced, not waited out
        return false;
    }
    return overdue(Clock::now());
}

}  // namespace voltab::hostlink
