/*
 * Sends and receives whole messages on a socket, with open descriptors alongside where needed. The
 * socket must keep message boundaries, since each call handles one message. receive_message()
 * reads up to a limit its caller sets, while receive_whole() first asks the length and sizes the
 * buffer to it. Calls that a signal interrupts are made again.
 */
#include "platform/hostlink/socket_messages.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace voltab::hostlink {

bool send_message(int socket, std::string_view bytes, std::span<const int> fds) {
    iovec io{const_cast<char*>(bytes.data()), bytes.size()};
    msghdr msg{};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    std::vector<char> control;
    if (!fds.empty()) {
        // CMSG_SPACE counts the padding after the data and sizes the buffer; CMSG_LEN below leaves
        // it out, as the header's own length must.
        control.resize(CMSG_SPACE(sizeof(int) * fds.size()));
        msg.msg_control = control.data();
        msg.msg_controllen = control.size();
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
        std::memcpy(CMSG_DATA(c), fds.data(), sizeof(int) * fds.size());
    }
    for (;;) {
        // With MSG_NOSIGNAL a peer that has closed gives false here, with EPIPE, rather than a
        // SIGPIPE that could end the process.
        if (::sendmsg(socket, &msg, MSG_NOSIGNAL) >= 0) {
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

bool receive_message(int socket, std::string& bytes, std::vector<int>& fds, size_t max_bytes) {
    bytes.resize(max_bytes);
    iovec io{bytes.data(), bytes.size()};
    std::vector<char> control(CMSG_SPACE(sizeof(int) * max_descriptors));
    msghdr msg{};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    msg.msg_control = control.data();
    msg.msg_controllen = control.size();
    ssize_t n = 0;
    do {
        // Descriptors arrive close-on-exec already, so no other thread can start a program that
        // inherits them in between.
        n = ::recvmsg(socket, &msg, MSG_CMSG_CLOEXEC);
    } while (n < 0 && errno == EINTR);
    fds.clear();
    // An empty message looks the same as the peer's end: both give false.
    if (n <= 0) {
        bytes.clear();
        return false;
    }
    bytes.resize(size_t(n));
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
            // The length less its header: 8 bytes of data are two descriptors of 4. They are now
            // this process's own, for the caller to close.
            size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            const char* data = reinterpret_cast<const char*>(CMSG_DATA(c));
            for (size_t i = 0; i < count; ++i) {
                int fd = -1;
                std::memcpy(&fd, data + i * sizeof(int), sizeof(int));
                fds.push_back(fd);
            }
        }
    }
    return true;
}

Arrival receive_whole(int socket, std::string& buffer, bool wait) {
    ssize_t n = 0;
    do {
        // Peeking with MSG_TRUNC gives the next message's full length and leaves it queued.
        n = ::recv(socket, nullptr, 0, MSG_PEEK | MSG_TRUNC | (wait ? 0 : MSG_DONTWAIT));
    } while (n < 0 && errno == EINTR);
    // Tested before the general failure below, or a socket with nothing to read yet would count as
    // ended.
    if (n < 0 && !wait && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        return Arrival::none;
    }
    if (n <= 0) {
        return Arrival::ended;
    }
    // The length holds only while no one else reads this socket between the two calls.
    buffer.resize(size_t(n));
    // The message is there already: its reading never waits.
    return ::recv(socket, buffer.data(), buffer.size(), MSG_DONTWAIT) == n ? Arrival::message
                                                                           : Arrival::ended;
}

}  // namespace voltab::hostlink
