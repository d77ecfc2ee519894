#pragma once

#include "platform/hostside/host_fs.h"

namespace voltab::hostside {

// Serves the requests that come on `socket`, one reply each and in order, with `fs`, until
// the kernel closes its end; then closes the files it holds. A thread of a helper process
// runs this; so does a test's thread with host calls of its own.
void serve_requests(int socket, HostFs& fs);

}  // namespace voltab::hostside
