#pragma once

#include <optional>
#include <string>

#include "platform/hostside/host_fs.h"
#include "platform/hostside/host_jobs.h"

namespace voltab::hostside {

// Serves the requests that come on `socket`, one reply each and in order, with `fs`, until
// the kernel closes its end; then closes the files it holds. A thread of a helper process
// runs this; so does a test's thread with host calls of its own.
void serve_requests(int socket, HostFs& fs);

// The same with a desk that has served the socket before (the files it holds stay open).
void serve_requests(int socket, HelperDesk& desk);

// The end of serving `socket`: the files `desk` holds closed, and the socket.
void end_served(int socket, HelperDesk& desk);

// What one request on `socket` came to.
enum class Served {
    answered,  // a request came and its reply went
    none,      // nothing there now (`wait` false)
    ended,     // the kernel closed its end, or the socket failed
};

// One request on `socket`, read (waiting for it where `wait`), performed with `desk` and
// answered; `message` is the buffer it is read into.
Served serve_one(int socket, HelperDesk& desk, std::string& message, bool wait);

// What came on a socket: a request (nothing where it is none of ours), or no request.
struct Received {
    Served served = Served::none;  // answered: a request came (not answered yet)
    std::optional<hostlink::HostRequest> request;
};
// The next request on `socket`, read into `message` (waiting for it where `wait`).
Received receive_request(int socket, std::string& message, bool wait);
// `request` (nothing: one that was none of ours) performed with `desk` and answered.
Served answer_request(int socket, HelperDesk& desk,
                      const std::optional<hostlink::HostRequest>& request);

}  // namespace voltab::hostside
