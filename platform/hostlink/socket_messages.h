#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

// Messages on the sockets between the kernel, the spawner and the helpers (SOCK_SEQPACKET: one
// message a request, a reply or a launch), with descriptors handed over where there are any.
namespace voltab::hostlink {

// Descriptors handed over in one message: at most what the kernel takes in one.
inline constexpr size_t max_descriptors = 250;

// Sends `bytes` (at least one byte where `fds` are sent) with copies of `fds` for the receiver;
// false when the socket failed.
bool send_message(int socket, std::string_view bytes, std::span<const int> fds = {});

// The next message, with the descriptors it carried (close-on-exec), waiting for it; false once
// the socket has closed or failed. A message longer than `max_bytes` is cut there.
bool receive_message(int socket, std::string& bytes, std::vector<int>& fds, size_t max_bytes);

// What looking for the next message on a socket came to.
enum class Arrival {
    message,  // one came, whole
    none,     // nothing there now (not waiting)
    ended,    // the other end closed, or the socket failed
};

// The next message on `socket`, whole, in `buffer` (sized to it: its length is looked at
// first), waiting for one where `wait`.
Arrival receive_whole(int socket, std::string& buffer, bool wait);

}  // namespace voltab::hostlink
