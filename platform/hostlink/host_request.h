#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/dosbase/dos_path.h"

namespace voltab::hostlink {

// How a path was found on the host (resolve and the lookups behind the other requests).
enum class Found : uint8_t { yes, no_file, no_path, fault };

// What every reply says of its request's outcome: a drive fault (it goes through int 24h), a
// DOS error, or neither.
struct Outcome {
    int fault = 0;          // errno of a drive fault; 0 = none
    uint16_t dos_code = 0;  // the DOS error of a call that failed otherwise; 0 = success
    bool ok() const { return fault == 0 && dos_code == 0; }
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

// The replies, one type for each kind of answer.
struct StateReply : Outcome {
    uint64_t total_bytes = 0;
    uint64_t free_bytes = 0;  // what an unprivileged user may still write
    int space_fault = 0;      // errno of a space that did not come; the directory answered
    friend bool operator==(const StateReply&, const StateReply&) = default;
};
struct DoneReply : Outcome {
    friend bool operator==(const DoneReply&, const DoneReply&) = default;
};
struct OpenReply : Outcome {
    uint32_t handle = 0;  // the helper's name for the file it holds open
    friend bool operator==(const OpenReply&, const OpenReply&) = default;
};
struct ReadReply : Outcome {
    std::string data;
    friend bool operator==(const ReadReply&, const ReadReply&) = default;
};
struct FoundReply : Outcome {
    Found found = Found::yes;
    std::string host_path;
    friend bool operator==(const FoundReply&, const FoundReply&) = default;
};
struct StartReply : Outcome {
    Found found = Found::yes;    // yes: the working directory lies on the drive
    uint64_t root_length = 0;    // the length of the drive's real root
    dosbase::DosPath directory;  // its DOS path there; empty for the root or what DOS cannot spell
    friend bool operator==(const StartReply&, const StartReply&) = default;
};
struct SizesReply : Outcome {
    std::vector<uint64_t> sizes;  // `unknown_size` where none came
    friend bool operator==(const SizesReply&, const SizesReply&) = default;
};

inline constexpr uint64_t unknown_size = ~uint64_t(0);

using HostReply =
    std::variant<StateReply, DoneReply, OpenReply, ReadReply, FoundReply, StartReply, SizesReply>;

// What the kernel asks a helper to do on the host: each request is one job whose host calls may
// block on a share, answered by one reply of its `Reply` type.
namespace request {

// A path on a drive: its host directory and the DOS path's components.
struct OnPath {
    std::string root;
    dosbase::DosPath path;
    friend bool operator==(const OnPath&, const OnPath&) = default;
};

// The drive's own directory answers and is a directory, and its filesystem's space comes.
struct State {
    using Reply = StateReply;
    std::string root;
    friend bool operator==(const State&, const State&) = default;
};
struct ChangeDirectory : OnPath {  // it names a directory
    using Reply = DoneReply;
};
struct MakeDirectory : OnPath {
    using Reply = DoneReply;
};
struct RemoveDirectory : OnPath {
    using Reply = DoneReply;
};
struct Open : OnPath {  // a regular file opened for reading
    using Reply = OpenReply;
};
struct Read {
    using Reply = ReadReply;
    uint32_t handle = 0;
    uint32_t count = 0;
    friend bool operator==(const Read&, const Read&) = default;
};
struct Close {
    using Reply = DoneReply;
    uint32_t handle = 0;
    friend bool operator==(const Close&, const Close&) = default;
};
struct Resolve : OnPath {  // the host path the DOS path names
    using Reply = FoundReply;
};
// Where the physical working directory `cwd` lies on the drive `root`.
struct StartDirectory {
    using Reply = StartReply;
    std::string root;
    std::string cwd;
    friend bool operator==(const StartDirectory&, const StartDirectory&) = default;
};
// The executable file called `name` (in any case) in the host directory `directory`.
struct FindProgram {
    using Reply = FoundReply;
    std::string directory;
    std::string name;
    friend bool operator==(const FindProgram&, const FindProgram&) = default;
};
// `path` is an executable regular file.
struct Executable {
    using Reply = FoundReply;
    std::string path;
    friend bool operator==(const Executable&, const Executable&) = default;
};
// The file `path` replaced whole by `contents` (a temporary file, renamed).
struct WriteFile {
    using Reply = DoneReply;
    std::string path;
    std::string contents;
    friend bool operator==(const WriteFile&, const WriteFile&) = default;
};
// Each mount point's size, 0 for one that is a file.
struct MountSizes {
    using Reply = SizesReply;
    std::vector<std::string> mount_points;
    friend bool operator==(const MountSizes&, const MountSizes&) = default;
};

}  // namespace request

using HostRequest =
    std::variant<request::State, request::ChangeDirectory, request::MakeDirectory,
                 request::RemoveDirectory, request::Open, request::Read, request::Close,
                 request::Resolve, request::StartDirectory, request::FindProgram,
                 request::Executable, request::WriteFile, request::MountSizes>;

// Any reply's outcome.
const Outcome& outcome_of(const HostReply& reply);

// A reply on the wire, with when the helper was done with it (the steady clock, which all
// processes share): the request after it started then, whenever the kernel comes to read it.
struct ReplyMessage {
    HostReply reply;
    int64_t done_ns = 0;
    friend bool operator==(const ReplyMessage&, const ReplyMessage&) = default;
};

// The bytes of one message on a helper's socket, and back. Decoding takes any bytes: nothing
// comes back for a message that is cut short, too long for its fields or of an unknown kind.
std::string encode(const HostRequest& request);
std::string encode(const ReplyMessage& message);
std::optional<HostRequest> decode_request(std::string_view bytes);
std::optional<ReplyMessage> decode_reply(std::string_view bytes);

}  // namespace voltab::hostlink
