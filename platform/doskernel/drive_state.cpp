#include "platform/doskernel/drive_state.h"

#include "platform/dosbase/timings.h"

namespace voltab::doskernel {

bool DriveState::fresh(Use use, uint64_t pass, Clock::time_point now) const {
    if (!answer_ || answer_->pass != pass) {
        return false;
    }
    const bool came = answer_->taken && *answer_->taken;
    return !answer_->used[size_t(use)] || (came && now - answer_->came <= dosbase::just_asked);
}

void DriveState::ask(hostlink::HelperChannel& channel, const hostlink::request::State& request,
                     Use use, uint64_t pass, Clock::time_point now) {
    if (fresh(use, pass, now)) {
        return;
    }
    if (answer_ && answer_->pass != pass && !answer_->taken && channel.on_its_way(answer_->asked)) {
        // Asked in an earlier pass, and not back when this one began: the helper answers it
        // now, as freshly as it would a new question, which would only wait behind it (a
        // key typed while a slow share's answer is on its way would cost two answers).
        answer_->pass = pass;
        return;
    }
    if (answer_ && !answer_->taken) {
        channel.drop(answer_->asked);
    }
    answer_.reset();
    if (std::optional<hostlink::HelperChannel::Asked> asked = channel.ask(request)) {
        answer_ = Answer{*asked, pass, {}, std::nullopt, {}};
    }
    // Nothing sent (a stuck drive): no answer is out, so the drive is not ready at once.
}

std::optional<hostlink::StateReply> DriveState::take(hostlink::HelperChannel& channel, Use use,
                                                     const hostlink::WaitHooks& hooks) {
    if (!answer_) {
        return std::nullopt;
    }
    Answer& answer = *answer_;
    answer.used[size_t(use)] = true;
    if (!answer.taken) {
        // Marked taken first: a hook that throws leaves the answer given up, not half waited.
        answer.taken.emplace();
        *answer.taken = channel.take<hostlink::StateReply>(answer.asked, hooks);
        answer.came = Clock::now();
    }
    return *answer.taken;
}

}  // namespace voltab::doskernel
