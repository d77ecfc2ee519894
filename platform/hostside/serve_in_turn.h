#pragma once

#include <chrono>
#include <vector>

#include "platform/hostside/host_fs.h"

namespace voltab::hostside {

// Serves the requests of every socket of `sockets` on one thread, in turn (one request of each
// socket that has one, in the order of the sockets, which is the drives'), as long as every
// call is quick: healthy local drives then cost one thread for them all. This thread watches
// the calls and makes none: once a call has been out for longer than `moment`, every other
// socket is handed to a thread of its own (serve_requests, with the files it holds), and the
// serving thread goes on with the socket of that call alone, so that a call stuck on a dead
// share holds its own drive and no other. Returns once the kernel has closed every socket and
// every thread is done.
void serve_in_turn(const std::vector<int>& sockets, HostFs& fs, std::chrono::microseconds moment);

}  // namespace voltab::hostside
