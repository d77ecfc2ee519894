#pragma once

#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>

#include "platform/dosbase/timings.h"
#include "platform/hostlink/helper_launcher.h"
#include "platform/hostlink/helper_link.h"
#include "platform/hostlink/host_request.h"

namespace voltab::hostlink {

// The kernel's side of one helper, whichever helper that is now: the one place that sends,
// waits within the deadline, forgets what came too late and replaces a helper that is dead
// (its process ended, was killed or stopped) or was never had. A call that was out with a
// helper that died is asked again of its successor, within what is left of its deadline, where
// asking twice does no harm. A stuck helper (a call out for a deadline) is left to its call
// (wait_it_out: nothing is sent until it is back, so its drive is not ready at once), or has a
// new helper take its place at once (replace: for the calls on no drive).
class HelperChannel {
  public:
    using Clock = HelperLink::Clock;
    enum class OnStuck { wait_it_out, replace };

    // A request asked now whose reply is taken later, or never: what was asked and by when
    // its reply is due, so that it can be asked again of the helper in place of one that died.
    struct Asked {
        HelperLink::Ticket ticket = 0;
        uint64_t generation = 0;
        HostRequest request;
        Clock::time_point until;
    };

    // `launcher` null: a helper that is gone is never replaced.
    HelperChannel(HelperLauncher* launcher, dosbase::Deadline deadline, OnStuck on_stuck,
                  Launched helper);
    HelperChannel(const HelperChannel&) = delete;
    HelperChannel& operator=(const HelperChannel&) = delete;

    // One request, waited for: nothing when it did not come within the deadline, or the
    // helper is stuck or gone. A hook that throws leaves nothing behind.
    template <class Request>
    std::optional<typename Request::Reply> call(const Request& request, const WaitHooks& hooks) {
        return reply_as<typename Request::Reply>(call_any(request, hooks));
    }
    // A call on what the helper of `generation` holds (a file it opened): nothing when that
    // helper is gone or has been replaced; no other helper is asked.
    template <class Request>
    std::optional<typename Request::Reply> call_on(uint64_t generation, const Request& request,
                                                   const WaitHooks& hooks) {
        return reply_as<typename Request::Reply>(call_held(generation, request, hooks));
    }
    // Queued with its reply dropped (closing a file the helper of `generation` opened): a stuck
    // helper gets to it once it is back; one that is gone or replaced took the file with it.
    void post_on(uint64_t generation, const request::Close& request);

    // Asked now, in the background: nothing when the helper is stuck.
    std::optional<Asked> ask(const HostRequest& request);
    // Its reply, waited for: nothing when it did not come in time. A helper that died (or was
    // stopped) under it: a repeatable request is asked again of the one in its place, within
    // the same deadline.
    template <class Reply>
    std::optional<Reply> take(const Asked& asked, const WaitHooks& hooks) {
        return reply_as<Reply>(take_any(asked, hooks));
    }
    // Nobody waits for it any more.
    void drop(const Asked& asked);
    // Its reply has not come yet, from the helper it was asked of.
    bool on_its_way(const Asked& asked) {
        return asked.generation == generation_ && link_->on_its_way(asked.ticket);
    }

    // Its helper has gone or is dead: the kernel gives such channels one new helper process
    // together (replace), rather than one each as each finds its own gone.
    bool needs_helper() { return link_->hung_up(); }
    void replace(Launched helper);

    // Which helper it has: a new one each time one is replaced. A file that a helper opened is
    // held by that helper alone.
    uint64_t generation() const { return generation_; }

  private:
    // The link, with a new helper first where the one it had is gone (or stuck, for replace).
    HelperLink& link();
    // Sends on the link; a helper found gone while sending is replaced and asked once more.
    std::optional<HelperLink::Ticket> send(const HostRequest& request);
    std::optional<HostReply> call_any(const HostRequest& request, const WaitHooks& hooks);
    std::optional<HostReply> call_held(uint64_t generation, const HostRequest& request,
                                       const WaitHooks& hooks);
    std::optional<HostReply> take_any(const Asked& asked, const WaitHooks& hooks);
    // The reply to `ticket`, waited for until `until` at most; the ticket forgotten when
    // nothing came in time, or a hook threw.
    std::optional<HostReply> wait_or_forget(HelperLink::Ticket ticket, const WaitHooks& hooks,
                                            std::optional<Clock::time_point> until);
    // A reply as the type its request asked for; one of another type (a helper that did not
    // understand) is a fault.
    template <class R>
    static std::optional<R> reply_as(std::optional<HostReply> reply) {
        if (!reply) {
            return std::nullopt;
        }
        if (R* r = std::get_if<R>(&*reply)) {
            return std::move(*r);
        }
        R out;
        static_cast<Outcome&>(out) = outcome_of(*reply);
        if (out.ok()) {
            out.fault = EPROTO;
        }
        return out;
    }

    HelperLauncher* launcher_;
    dosbase::Deadline deadline_;
    OnStuck on_stuck_;
    std::unique_ptr<HelperLink> link_;
    uint64_t generation_ = 0;
};

}  // namespace voltab::hostlink
