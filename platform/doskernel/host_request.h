#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace voltab::doskernel {

// What the kernel asks a helper to do on the host: each request is one job whose host
// calls may block on a share, answered by one reply.
enum class RequestKind : uint8_t {
    state,             // root: the drive's own directory answers, is a directory, and its
                       // filesystem's total and available bytes come
    change_directory,  // root, words = DOS path: it names a directory
    make_directory,    // root, words
    remove_directory,  // root, words
    open,              // root, words: a regular file opened for reading; reply.handle
    read,              // handle, count
    close,             // handle
    resolve,           // root, words: the host path they name (see HostReply::found)
    start_directory,   // root, text = the physical working directory: its DOS path there
    find_program,      // text = a name, root = a host directory: the executable file there
    executable,        // text = a host path: an executable regular file
    write_file,        // root = a host path, text: replaced whole (a temporary file, rename)
    mount_sizes,       // words = mount points: each one's size, 0 for a mount that is a file
};

struct HostRequest {
    RequestKind kind = RequestKind::state;
    std::string root;
    std::string text;
    std::vector<std::string> words;
    uint32_t handle = 0;
    uint32_t count = 0;
    friend bool operator==(const HostRequest&, const HostRequest&) = default;
};

// How a path was found on the host (resolve and the lookups behind the other requests).
enum class Found : uint8_t { yes, no_file, no_path, fault };

// What a request came to. Every request fills `fault` or `dos_code` when it failed.
struct HostReply {
    int fault = 0;          // errno of a drive fault (it goes through int 24h); 0 = none
    uint16_t dos_code = 0;  // the DOS error of a call that failed otherwise; 0 = success
    Found found = Found::yes;
    uint32_t handle = 0;
    uint64_t total_bytes = 0;
    uint64_t free_bytes = 0;
    int space_fault = 0;  // state: errno of a space that did not come; the directory answered
    std::string text;     // a host path, the bytes read
    std::vector<std::string> words;  // a DOS path
    std::vector<uint64_t> numbers;   // sizes, `unknown_size` where none came
    // When the helper was done with it (the steady clock, which all processes share): the
    // request after it started then, whenever the kernel comes to read this.
    int64_t done_ns = 0;
    friend bool operator==(const HostReply&, const HostReply&) = default;
};

inline constexpr uint64_t unknown_size = ~uint64_t(0);

// The bytes of one message on a helper's socket, and back. Decoding takes any bytes: nothing
// comes back for a message that is cut short, too long for its fields or of an unknown kind.
std::string encode(const HostRequest& request);
std::string encode(const HostReply& reply);
std::optional<HostRequest> decode_request(std::string_view bytes);
std::optional<HostReply> decode_reply(std::string_view bytes);

}  // namespace voltab::doskernel
