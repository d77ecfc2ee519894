#pragma once

#include <array>
#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/hostlink/helper_launcher.h"
#include "platform/hostlink/helper_link.h"
#include "platform/hostlink/host_request.h"

namespace voltab::hostlink {

// The kernel's side of one drive's host, or of the host calls on no drive: the helper that
// makes its calls, the tickets out with it, the freshness of the drive's state answer, and the
// one policy for every call: sent, waited for within the deadline, forgotten when it came too
// late, and the helper replaced when it is gone (it ended, was killed, or was never had). A
// drive's helper that is stuck in a call is left to it: the drive answers "not ready" at once
// until the call is back. The host for calls on no drive replaces a stuck helper at once.
class DriveHost {
  public:
    using Clock = HelperLink::Clock;
    enum class OnStuck { wait_it_out, replace };
    // What a DOS call wants of the drive's state answer; each use has one answer once.
    enum class Use { directory, space };

    // `helper`: launched with the others (a socket of -1 for one launched at the first call).
    DriveHost(std::string host_path, HelperLauncher* helpers, std::chrono::milliseconds deadline,
              OnStuck on_stuck, Launched helper);
    DriveHost(const DriveHost&) = delete;
    DriveHost& operator=(const DriveHost&) = delete;

    // The drive's directory on the host (empty for the host on no drive).
    const std::string& host_path() const { return host_path_; }

    // One request, waited for: nothing when it did not come within the deadline, or the
    // helper is stuck or gone. A hook that throws leaves nothing behind.
    template <class Request>
    std::optional<typename Request::Reply> call(const Request& request, const WaitHooks& hooks) {
        return reply_as<typename Request::Reply>(call_any(request, hooks));
    }
    // A call on what the helper of `generation` holds (a file it opened): nothing when that
    // helper is gone or has been replaced; no other helper is ever asked.
    template <class Request>
    std::optional<typename Request::Reply> call_on(uint64_t generation, const Request& request,
                                                   const WaitHooks& hooks) {
        return reply_as<typename Request::Reply>(call_held(generation, request, hooks));
    }
    // Queued with its reply dropped (closing a file the helper of `generation` opened): a stuck
    // helper gets to it once it is back; one that is gone or replaced took the file with it.
    void post_on(uint64_t generation, const request::Close& request);

    // The drive's state (its directory answers, and its filesystem's space, which reaches the
    // server of a share where attributes come from a client's cache) is asked in the
    // background. An answer counts for a use while no DOS call has had it for that use, its
    // call started at most a deadline ago, and it was asked in the same `pass` (the program's
    // work between two keys it read): a pass over the drives needs one answer each, whatever
    // it asks of them, and the next pass asks anew.
    bool state_fresh(Use use, Clock::time_point now, uint64_t pass) const;
    // Asks again unless the answer out is fresh for `use`.
    void ask_state(Use use, Clock::time_point now, uint64_t pass);
    // The answer for `use`, waited for; nothing when it did not come in time or none is out.
    std::optional<StateReply> take_state(Use use, const WaitHooks& hooks);

    // Where the host's working directory `host_cwd` lies on the drive, asked in the background
    // and taken once: nothing when it was not asked or did not come in time.
    void ask_start(const std::string& host_cwd);
    std::optional<StartReply> take_start(const WaitHooks& hooks);

    // Whether the drive's helper has gone (its process ended), and a new one in its place, on
    // `socket`: so that the drives of a helper process that died get one new process together.
    bool helper_gone() { return link_->hung_up() || life_->dead(); }
    void replace_helper(Launched helper) { replace_link(std::move(helper)); }

    // Which helper the drive has: a new one each time one is replaced. A file that a helper
    // opened is held by that helper alone.
    uint64_t generation() const { return generation_; }

  private:
    struct StateAnswer {
        HelperLink::Ticket ticket = 0;
        Clock::time_point asked{};
        uint64_t pass = 0;
        std::array<bool, 2> used{};                      // by use
        std::optional<std::optional<StateReply>> taken;  // once waited for: what came, or nothing
    };

    // The link, replaced first when its helper is gone (or stuck, where it is replaced then):
    // what was out with the old one is dropped.
    HelperLink& link();
    void replace_link(Launched helper);
    // Sends on the link; a helper found gone while sending is replaced and asked once more.
    std::optional<HelperLink::Ticket> send(const HostRequest& request);
    std::optional<HostReply> call_any(const HostRequest& request, const WaitHooks& hooks);
    std::optional<HostReply> call_held(uint64_t generation, const HostRequest& request,
                                       const WaitHooks& hooks);
    // The reply to `ticket`, waited for; the ticket forgotten when nothing came in time, or a
    // hook threw.
    std::optional<HostReply> wait_or_forget(HelperLink::Ticket ticket, const WaitHooks& hooks);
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

    std::string host_path_;
    HelperLauncher* helpers_;
    std::chrono::milliseconds deadline_;
    OnStuck on_stuck_;
    std::unique_ptr<HelperLink> link_;
    std::shared_ptr<HelperLife> life_;
    std::optional<StateAnswer> state_;
    std::optional<HelperLink::Ticket> start_;
    uint64_t generation_ = 0;
};

}  // namespace voltab::hostlink
