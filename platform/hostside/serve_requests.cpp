#include "platform/hostside/serve_requests.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "platform/dosbase/timings.h"
#include "platform/hostlink/host_request.h"
#include "platform/hostlink/socket_messages.h"
#include "platform/hostside/host_jobs.h"

namespace voltab::hostside {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

void serve_requests(int socket, HostFs& fs) {
    HelperDesk desk(fs);
    std::string message;
    Clock::time_point last_reply{};
    for (;;) {
        // The length first, so that the buffer is as large as the request, no larger. Right
        // after a reply the next request is looked for a moment before the thread sleeps: the
        // kernel's calls come in runs (a pass over the drives), and a wake-up costs more than
        // a local drive's answer.
        const bool spin = Clock::now() - last_reply < dosbase::request_spin;
        ssize_t n = ::recv(socket, nullptr, 0, MSG_PEEK | MSG_TRUNC | (spin ? MSG_DONTWAIT : 0));
        if (n < 0 && (errno == EINTR || (spin && (errno == EAGAIN || errno == EWOULDBLOCK)))) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        message.resize(size_t(n));
        if (::recv(socket, message.data(), message.size(), 0) != n) {
            break;
        }
        std::optional<hostlink::HostRequest> request = hostlink::decode_request(message);
        hostlink::ReplyMessage reply;
        if (request) {
            reply.reply = perform(desk, *request);
        } else {
            hostlink::DoneReply refused;  // not a request of ours: the kernel takes it for a fault
            refused.fault = EPROTO;
            reply.reply = refused;
        }
        reply.done_ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
                .count();
        if (!hostlink::send_message(socket, hostlink::encode(reply))) {
            break;
        }
        last_reply = Clock::now();
    }
    desk.files.close_all(fs);
    ::close(socket);
}

}  // namespace voltab::hostside
