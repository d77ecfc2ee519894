#include "platform/hostlink/drive_host.h"

namespace voltab::hostlink {

namespace {

// How new an answer is still the answer to a call asked again.
constexpr auto just_asked = std::chrono::microseconds(1000);

HostRequest state_request(const std::string& host_path) {
    return request::State{host_path};
}

}  // namespace

DriveHost::DriveHost(std::string host_path, HelperLauncher* helpers,
                     std::chrono::milliseconds deadline, OnStuck on_stuck, Launched helper)
    : host_path_(std::move(host_path)),
      helpers_(helpers),
      deadline_(deadline),
      on_stuck_(on_stuck),
      link_(std::make_unique<HelperLink>(helper.socket, deadline)),
      life_(std::move(helper.life)) {}

void DriveHost::replace_link(Launched helper) {
    link_ = std::make_unique<HelperLink>(helper.socket, deadline_);
    life_ = std::move(helper.life);
    ++generation_;
    state_.reset();
    start_.reset();
}

HelperLink& DriveHost::link() {
    if (link_->gone() || life_->dead() || (on_stuck_ == OnStuck::replace && link_->stuck())) {
        // A stuck helper is left to its call; it ends after it.
        replace_link(helpers_ ? helpers_->launch_one() : Launched{});
    }
    return *link_;
}

std::optional<HelperLink::Ticket> DriveHost::send(const HostRequest& request) {
    std::optional<HelperLink::Ticket> ticket = link().send(request);
    if (!ticket && (link_->gone() || life_->dead())) {
        ticket = link().send(request);  // it died since its last call: a new one
    }
    return ticket;
}

std::optional<HostReply> DriveHost::wait_or_forget(HelperLink::Ticket ticket,
                                                   const WaitHooks& hooks) {
    std::optional<HostReply> reply;
    try {
        reply = link_->wait(ticket, hooks);
    } catch (...) {
        link_->forget(ticket);
        throw;
    }
    if (!reply) {
        link_->forget(ticket);
    }
    return reply;
}

std::optional<HostReply> DriveHost::call_any(const HostRequest& request, const WaitHooks& hooks) {
    std::optional<HelperLink::Ticket> ticket = send(request);
    return ticket ? wait_or_forget(*ticket, hooks) : std::nullopt;
}

std::optional<HostReply> DriveHost::call_held(uint64_t generation, const HostRequest& request,
                                              const WaitHooks& hooks) {
    if (generation != generation_ || link_->gone()) {
        return std::nullopt;
    }
    std::optional<HelperLink::Ticket> ticket = link_->send(request);
    return ticket ? wait_or_forget(*ticket, hooks) : std::nullopt;
}

void DriveHost::post_on(uint64_t generation, const request::Close& request) {
    if (generation == generation_ && !link_->gone()) {
        link_->post(request);
    }
}

bool DriveHost::state_fresh(Use use, Clock::time_point now, uint64_t pass) const {
    if (!state_ || state_->pass != pass) {
        return false;
    }
    // A call asked again right after the last (a program that asks in a tight loop) has the
    // answer that has just come: nothing anybody could see changes that fast.
    const Clock::duration age = now - state_->asked;
    return (!state_->used[size_t(use)] && age <= deadline_) ||
           (state_->taken && *state_->taken && age <= just_asked);
}

void DriveHost::ask_state(Use use, Clock::time_point now, uint64_t pass) {
    if (state_fresh(use, now, pass)) {
        return;
    }
    if (state_ && !state_->taken) {
        link_->forget(state_->ticket);
    }
    state_.reset();
    if (std::optional<HelperLink::Ticket> ticket = send(state_request(host_path_))) {
        state_ = StateAnswer{*ticket, now, pass, {}, std::nullopt};
    }
    // Nothing sent (a stuck drive): no answer is out, so the drive is not ready at once.
}

std::optional<StateReply> DriveHost::take_state(Use use, const WaitHooks& hooks) {
    if (!state_) {
        return std::nullopt;
    }
    StateAnswer& answer = *state_;
    answer.used[size_t(use)] = true;
    if (!answer.taken) {
        std::optional<HostReply> reply = link_->wait(answer.ticket, hooks);
        if (!reply) {
            link_->forget(answer.ticket);
        }
        answer.taken = reply_as<StateReply>(std::move(reply));
    }
    return *answer.taken;
}

void DriveHost::ask_start(const std::string& host_cwd) {
    start_ = send(request::StartDirectory{host_path_, host_cwd});
}

std::optional<StartReply> DriveHost::take_start(const WaitHooks& hooks) {
    if (!start_) {
        return std::nullopt;
    }
    const HelperLink::Ticket ticket = *start_;
    start_.reset();
    return reply_as<StartReply>(wait_or_forget(ticket, hooks));
}

}  // namespace voltab::hostlink
