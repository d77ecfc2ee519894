#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>

#include "platform/dosbase/timings.h"
#include "platform/hostlink/helper_launcher.h"
#include "platform/hostlink/host_request.h"

namespace voltab::hostlink {

// What a wait for a helper does besides waiting: `on_slow` once when the call is not back
// after a frame's time (the screen is shown there), and `on_attention` whenever
// `attention_fd` becomes readable (a signal that asks the program to end: it throws).
struct WaitHooks {
    std::function<void()> on_slow;
    int attention_fd = -1;
    std::function<void()> on_attention;
};

// The kernel's side of one helper: requests go out in order and their replies come back in
// that order, each within the deadline of the call it asked for. The call that the helper
// works on started when it was sent, or when the reply before it came. Once that call has
// been out for a deadline the helper counts as stuck: nothing more is sent or waited for
// until it comes back. A helper whose life says it is dead (its process killed or stopped,
// though a stuck thread may hold its socket open) is gone, seen while a call waits too.
class HelperLink {
  public:
    using Clock = std::chrono::steady_clock;
    using Ticket = uint64_t;

    // A socket of -1: no helper; every call fails at once.
    HelperLink(Launched helper, dosbase::Deadline deadline);
    HelperLink(int socket, dosbase::Deadline deadline) : HelperLink(Launched{socket}, deadline) {}
    // Closes the socket: the helper ends once the call it is in (if any) has come back.
    ~HelperLink();
    HelperLink(const HelperLink&) = delete;
    HelperLink& operator=(const HelperLink&) = delete;

    // Queues `request`; nothing when the helper is stuck or gone.
    std::optional<Ticket> send(const HostRequest& request);
    // Queues `request` even on a stuck helper, which gets to it once it is back; its reply is
    // dropped. For releasing what the helper holds (closing a file). Kept until the socket
    // takes it.
    void post(const HostRequest& request);
    // The reply to `ticket`, waiting for it as long as the helper does not count as stuck, and
    // no later than `until`; nothing once it does, or the helper is gone. A hook that throws
    // leaves the ticket pending.
    std::optional<HostReply> wait(Ticket ticket, const WaitHooks& hooks,
                                  std::optional<Clock::time_point> until = std::nullopt);
    // Nobody waits for `ticket` any more: its reply is dropped when it comes, and a file that
    // it opened is closed again.
    void forget(Ticket ticket);

    // Its reply has not come yet, though the helper is there: the replies that have come are
    // taken first.
    bool on_its_way(Ticket ticket);

    // A call has been out for a deadline (replies that have come are taken first).
    bool stuck();
    // The helper is gone (it ended, or there was none): the link is of no more use.
    bool gone() const { return socket_ < 0; }
    // Gone, its end of the socket closed though nothing has been asked since, or its process
    // dead: the replies still unread are given up with it.
    bool hung_up();

  private:
    struct Pending {
        Ticket ticket;
        Clock::time_point sent;
        Clock::time_point started;  // when the helper began on it (for the first one)
        bool forgotten = false;
    };

    bool transmit(const HostRequest& request, bool forgotten);
    // Sends what was posted and not yet sent, in order, as far as the socket takes it.
    void flush_posted();
    // Takes every reply that has come (up to `wanted`'s, where given); with `until`, waits for
    // one until then.
    void receive(std::optional<Clock::time_point> until, const WaitHooks* hooks,
                 std::optional<Ticket> wanted = std::nullopt);
    void take(ReplyMessage message);
    void lose_helper();
    bool overdue(Clock::time_point now) const;

    int socket_;
    std::shared_ptr<HelperLife> life_;
    dosbase::Deadline deadline_;
    Ticket next_ = 1;
    std::deque<Pending> pending_;
    std::map<Ticket, HostReply> arrived_;
    std::deque<HostRequest> posted_;  // posted, not yet sent: the socket was full
    std::string message_;             // the last message read
};

}  // namespace voltab::hostlink
