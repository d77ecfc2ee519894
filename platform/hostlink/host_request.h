#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "platform/dosbase/dos_path.h"
#include "platform/dosbase/drive_root.h"

// What the kernel asks a helper to do on the host, and what comes back. A kind of request is
// one place: its struct here (its fields, its reply type, whether asking twice does harm) with
// its entry in HostRequest, and its job on the helpers' side (hostside/host_jobs.cpp).
namespace voltab::hostlink {

// How a path was found on the host (resolve and the lookups behind the other requests).
enum class Found : uint8_t { yes, no_file, no_path, fault };

// What every reply says of its request's outcome: a drive fault (it goes through int 24h), a
// DOS error, or neither.
struct Outcome {
    int fault = 0;          // errno of a drive fault; 0 = none
    uint16_t dos_code = 0;  // the DOS error of a call that failed otherwise; 0 = success
    bool ok() const { return fault == 0 && dos_code == 0; }
    static auto fields(auto& m) { return std::tie(m.fault, m.dos_code); }
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

// The replies, one type for each kind of answer; `fields` lists what goes on the wire.
struct StateReply : Outcome {
    uint64_t total_bytes = 0;
    uint64_t free_bytes = 0;  // what an unprivileged user may still write
    int space_fault = 0;      // errno of a space that did not come; the drive answered
    static auto fields(auto& m) {
        return std::tuple_cat(Outcome::fields(m),
                              std::tie(m.total_bytes, m.free_bytes, m.space_fault));
    }
    friend bool operator==(const StateReply&, const StateReply&) = default;
};
struct DoneReply : Outcome {
    static auto fields(auto& m) { return Outcome::fields(m); }
    friend bool operator==(const DoneReply&, const DoneReply&) = default;
};
struct OpenReply : Outcome {
    uint32_t handle = 0;  // the helper's name for the file it holds open
    static auto fields(auto& m) { return std::tuple_cat(Outcome::fields(m), std::tie(m.handle)); }
    friend bool operator==(const OpenReply&, const OpenReply&) = default;
};
struct ReadReply : Outcome {
    std::string data;
    static auto fields(auto& m) { return std::tuple_cat(Outcome::fields(m), std::tie(m.data)); }
    friend bool operator==(const ReadReply&, const ReadReply&) = default;
};
struct FoundReply : Outcome {
    Found found = Found::yes;
    std::string host_path;
    static auto fields(auto& m) {
        return std::tuple_cat(Outcome::fields(m), std::tie(m.found, m.host_path));
    }
    friend bool operator==(const FoundReply&, const FoundReply&) = default;
};
struct StartReply : Outcome {
    Found found = Found::yes;    // yes: the working directory lies on the drive
    uint64_t root_length = 0;    // the length of the drive's real root
    dosbase::DosPath directory;  // its DOS path there; empty for the root or what DOS cannot spell
    static auto fields(auto& m) {
        return std::tuple_cat(Outcome::fields(m), std::tie(m.found, m.root_length, m.directory));
    }
    friend bool operator==(const StartReply&, const StartReply&) = default;
};
struct SizesReply : Outcome {
    std::vector<uint64_t> sizes;  // `unknown_size` where none came
    static auto fields(auto& m) { return std::tuple_cat(Outcome::fields(m), std::tie(m.sizes)); }
    friend bool operator==(const SizesReply&, const SizesReply&) = default;
};

struct ContentsReply : Outcome {
    Found found = Found::yes;  // no_file: there is none; no_path: nor is its directory there
    std::string contents;
    static auto fields(auto& m) {
        return std::tuple_cat(Outcome::fields(m), std::tie(m.found, m.contents));
    }
    friend bool operator==(const ContentsReply&, const ContentsReply&) = default;
};
struct MadeReply : Outcome {
    bool made = false;  // false: a file of its name was there already (or its directory was)
    static auto fields(auto& m) { return std::tuple_cat(Outcome::fields(m), std::tie(m.made)); }
    friend bool operator==(const MadeReply&, const MadeReply&) = default;
};

inline constexpr uint64_t unknown_size = ~uint64_t(0);

using HostReply = std::variant<StateReply, DoneReply, OpenReply, ReadReply, FoundReply, StartReply,
                               SizesReply, ContentsReply, MadeReply>;

// Each request is one job whose host calls may block on a share, answered by one reply of its
// `Reply` type. `repeatable`: asking it twice does no harm, so a call out with a helper that
// died is asked again of the one that takes its place.
namespace request {

// A path on a drive: its root and the DOS path's components.
struct OnPath {
    dosbase::DriveRoot root;
    dosbase::DosPath path;
    static auto fields(auto& m) { return std::tie(m.root, m.path); }
    friend bool operator==(const OnPath&, const OnPath&) = default;
};

// The drive answers now: its root is a directory whose first entries can be read, and its
// filesystem's space comes (both reach the server of a share whose client answers the root's
// attributes from its cache). `at_once`: the three are asked together (a share, where each
// costs a round trip) rather than one after the other (a local disk, where they cost nothing).
// `listing` false: the listing is left out, where the client asks its server for the space at
// every call (sshfs), so that the space proves the share answers, and the listing would cost
// more round trips than the space.
struct State {
    using Reply = StateReply;
    static constexpr bool repeatable = true;
    dosbase::DriveRoot root;
    bool at_once = true;
    bool listing = true;
    static auto fields(auto& m) { return std::tie(m.root, m.at_once, m.listing); }
    friend bool operator==(const State&, const State&) = default;
};
struct ChangeDirectory : OnPath {  // it names a directory
    using Reply = DoneReply;
    static constexpr bool repeatable = true;
};
struct MakeDirectory : OnPath {
    using Reply = DoneReply;
    static constexpr bool repeatable = false;  // a second try finds it made
};
struct RemoveDirectory : OnPath {
    using Reply = DoneReply;
    static constexpr bool repeatable = false;
};
// A regular file opened for reading, at `offset` (a file opened again where it was).
// `utf8_as_cp437`: a text file in UTF-8 is read as a DOS program reads a text file, in CP437
// (dosbase::cp437_of_utf8), and `offset` counts what it reads so.
struct Open : OnPath {
    using Reply = OpenReply;
    static constexpr bool repeatable = true;
    uint64_t offset = 0;
    bool utf8_as_cp437 = false;
    static auto fields(auto& m) {
        return std::tuple_cat(OnPath::fields(m), std::tie(m.offset, m.utf8_as_cp437));
    }
    friend bool operator==(const Open&, const Open&) = default;
};
// The next bytes of a file this helper opened: only that helper can answer.
struct Read {
    using Reply = ReadReply;
    static constexpr bool repeatable = false;
    uint32_t handle = 0;
    uint32_t count = 0;
    static auto fields(auto& m) { return std::tie(m.handle, m.count); }
    friend bool operator==(const Read&, const Read&) = default;
};
struct Close {
    using Reply = DoneReply;
    static constexpr bool repeatable = false;
    uint32_t handle = 0;
    static auto fields(auto& m) { return std::tie(m.handle); }
    friend bool operator==(const Close&, const Close&) = default;
};
struct Resolve : OnPath {  // the host path the DOS path names
    using Reply = FoundReply;
    static constexpr bool repeatable = true;
};
// Where the physical working directory `cwd` lies on the drive `root`.
struct StartDirectory {
    using Reply = StartReply;
    static constexpr bool repeatable = true;
    dosbase::DriveRoot root;
    std::string cwd;
    static auto fields(auto& m) { return std::tie(m.root, m.cwd); }
    friend bool operator==(const StartDirectory&, const StartDirectory&) = default;
};
// The executable file called `name` (in any case) in the host directory `directory`.
struct FindProgram {
    using Reply = FoundReply;
    static constexpr bool repeatable = true;
    std::string directory;
    std::string name;
    static auto fields(auto& m) { return std::tie(m.directory, m.name); }
    friend bool operator==(const FindProgram&, const FindProgram&) = default;
};
// `path` is an executable regular file.
struct Executable {
    using Reply = FoundReply;
    static constexpr bool repeatable = true;
    std::string path;
    static auto fields(auto& m) { return std::tie(m.path); }
    friend bool operator==(const Executable&, const Executable&) = default;
};
// `contents` into the file `path`: a regular file or a new name is replaced whole (a temporary
// file, renamed); anything else (a device, a FIFO, a socket, a link to one) is written into.
struct WriteFile {
    using Reply = DoneReply;
    static constexpr bool repeatable = true;
    std::string path;
    std::string contents;
    static auto fields(auto& m) { return std::tie(m.path, m.contents); }
    friend bool operator==(const WriteFile&, const WriteFile&) = default;
};
// Each mount point's size, 0 for one that is a file.
struct MountSizes {
    using Reply = SizesReply;
    static constexpr bool repeatable = true;
    std::vector<std::string> mount_points;
    static auto fields(auto& m) { return std::tie(m.mount_points); }
    friend bool operator==(const MountSizes&, const MountSizes&) = default;
};

// A small file of the user's own read whole (the drive letters file in the user's VOLTAB
// directory, which may be on NFS): a file of more than `limit` bytes is a fault (EFBIG).
struct ReadSmallFile {
    using Reply = ContentsReply;
    static constexpr bool repeatable = true;
    std::string path;
    uint32_t limit = 0;
    static auto fields(auto& m) { return std::tie(m.path, m.limit); }
    friend bool operator==(const ReadSmallFile&, const ReadSmallFile&) = default;
};
// `contents` as a new file `path`, created exclusively: a file of that name already there is
// left as it is. Its directory is made first where it is missing, with those above it;
// `only_in_new_directory`: the file only into a directory made now (a first run's, where one
// that was there already holds what its user chose to keep or not).
struct CreateFile {
    using Reply = MadeReply;
    static constexpr bool repeatable = false;  // a second try finds it made
    std::string path;
    std::string contents;
    bool only_in_new_directory = false;
    static auto fields(auto& m) { return std::tie(m.path, m.contents, m.only_in_new_directory); }
    friend bool operator==(const CreateFile&, const CreateFile&) = default;
};

// `contents` at the end of the existing file `path`, which stays the file it is (its links,
// mode and owner kept): lines added to a file of the user's own.
struct AppendFile {
    using Reply = DoneReply;
    static constexpr bool repeatable = false;  // a second time adds them twice
    std::string path;
    std::string contents;
    static auto fields(auto& m) { return std::tie(m.path, m.contents); }
    friend bool operator==(const AppendFile&, const AppendFile&) = default;
};

}  // namespace request

using HostRequest =
    std::variant<request::State, request::ChangeDirectory, request::MakeDirectory,
                 request::RemoveDirectory, request::Open, request::Read, request::Close,
                 request::Resolve, request::StartDirectory, request::FindProgram,
                 request::Executable, request::WriteFile, request::MountSizes,
                 request::ReadSmallFile, request::CreateFile, request::AppendFile>;

// Any reply's outcome.
const Outcome& outcome_of(const HostReply& reply);
// Whether asking `request` twice does no harm.
bool repeatable(const HostRequest& request);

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
