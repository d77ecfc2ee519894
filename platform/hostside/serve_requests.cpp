#include "platform/hostside/serve_requests.h"

#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/dosbase/timings.h"
#include "platform/hostlink/host_request.h"
#include "platform/hostlink/socket_messages.h"

namespace voltab::hostside {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

Received receive_request(int socket, std::string& message, bool wait) {
    switch (hostlink::receive_whole(socket, message, wait)) {
        case hostlink::Arrival::none:
            return {Served::none, std::nullopt};
        case hostlink::Arrival::ended:
            return {Served::ended, std::nullopt};
        case hostlink::Arrival::message:
            break;
    }
    return {Served::answered, hostlink::decode_request(message)};
}

Served answer_request(int socket, HelperDesk& desk,
                      const std::optional<hostlink::HostRequest>& request) {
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
    return hostlink::send_message(socket, hostlink::encode(reply)) ? Served::answered
                                                                   : Served::ended;
}

Served serve_one(int socket, HelperDesk& desk, std::string& message, bool wait) {
    Received received = receive_request(socket, message, wait);
    if (received.served != Served::answered) {
        return received.served;
    }
    return answer_request(socket, desk, received.request);
}

void serve_requests(int socket, HelperDesk& desk) {
    std::string message;
    Clock::time_point last_reply{};
    for (;;) {
        // Right after a reply the next request is looked for a moment before the thread
        // sleeps: the kernel's calls come in runs (a pass over the drives), and a wake-up
        // costs more than a local drive's answer.
        const bool spin = Clock::now() - last_reply < dosbase::request_spin;
        const Served served = serve_one(socket, desk, message, !spin);
        if (served == Served::ended) {
            break;
        }
        if (served == Served::answered) {
            last_reply = Clock::now();
        }
    }
    end_served(socket, desk);
}

void end_served(int socket, HelperDesk& desk) {
    desk.files.close_all(desk.fs);
    ::close(socket);
}

void serve_requests(int socket, HostFs& fs) {
    HelperDesk desk(fs);
    serve_requests(socket, desk);
}

}  // namespace voltab::hostside
