// What a helper process does for each request: the host side of the DOS functions, the
// command interpreter's program search, the drive table's sizes and the cwd file.
#include "platform/hostside/host_jobs.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <variant>

#include "platform/dosbase/dos_errors.h"
#include "platform/dosbase/utf8_text.h"
#include "platform/hostside/host_lookup.h"
#include "platform/hostside/replace_file.h"

namespace voltab::hostside {

namespace {

// A text file larger than this is handed over as it is, never read whole to be read in CP437:
// the notes file, the one text the program reads, is a few kilobytes.
constexpr uint64_t largest_text_read_whole = 1 << 20;

// The rest of the file `fd` from where it stands; EFBIG once it is past `limit` bytes.
int read_whole(HostFs& fs, int fd, uint64_t limit, std::string& out) {
    constexpr size_t chunk = 64 * 1024;
    out.clear();
    for (;;) {
        const size_t before = out.size();
        out.resize(before + chunk);
        size_t got = 0;
        if (int error = fs.read(fd, out.data() + before, chunk, got); error != 0) {
            return error;
        }
        out.resize(before + got);
        if (got == 0) {
            return 0;
        }
        if (out.size() > limit) {
            return EFBIG;
        }
    }
}

// A reply of type R that failed: a drive fault, or a DOS error.
template <class R>
R fault_reply(int error) {
    R out;
    out.fault = error;
    if constexpr (requires { out.found; }) {
        out.found = hostlink::Found::fault;
    }
    return out;
}

template <class R>
R dos_failure(uint16_t code) {
    R out;
    out.dos_code = code;
    return out;
}

template <class R>
R from_errno(int error, uint16_t missing) {
    dosbase::HostError e = dosbase::classify_errno(error, missing);
    return e.drive_fault ? fault_reply<R>(error) : dos_failure<R>(e.dos_code);
}

// An error of a call that reaches the server (the listing, the space) that says the share is
// out of reach, rather than that it refused this one thing.
bool unreachable(int error) {
    return dosbase::critical_code_of(error) == dosbase::critical_code::drive_not_ready ||
           error == EIO || error == ESTALE;
}

// A drive that is reachable now answers: its directory, the first entries of its listing and
// its filesystem's space, the last two reaching the server of a share whose client answers the
// root's attributes from its cache (and may make up a space beside a failing listing).
hostlink::StateReply job(HelperDesk& desk, const hostlink::request::State& r) {
    HostFs& fs = desk.fs;
    const std::string& root = r.root.path();
    struct statvfs vfs {};
    int root_error = 0;
    int listing_error = 0;
    int space_error = 0;
    if (r.at_once) {
        desk.space.start([&] { return fs.statvfs(root, vfs); });
        if (r.listing) {
            desk.listing.start([&] { return fs.probe_listing(root); });
        }
        root_error = root_fault(fs, root);
        listing_error = r.listing ? desk.listing.result() : 0;
        space_error = desk.space.result();
    } else if ((root_error = root_fault(fs, root)) == 0) {
        listing_error = r.listing ? fs.probe_listing(root) : 0;
        space_error = fs.statvfs(root, vfs);
    }
    if (root_error != 0) {
        return fault_reply<hostlink::StateReply>(root_error);
    }
    if (listing_error != 0 && listing_fault(listing_error)) {
        return fault_reply<hostlink::StateReply>(listing_error);
    }
    hostlink::StateReply out;
    if (space_error != 0) {
        if (unreachable(space_error)) {
            return fault_reply<hostlink::StateReply>(space_error);
        }
        out.space_fault = space_error;  // it answers, its space did not come
        return out;
    }
    out.total_bytes = uint64_t(vfs.f_blocks) * vfs.f_frsize;
    out.free_bytes = uint64_t(vfs.f_bavail) * vfs.f_frsize;
    return out;
}

hostlink::DoneReply job(HelperDesk& desk, const hostlink::request::ChangeDirectory& r) {
    HostFs& fs = desk.fs;
    Lookup l = lookup_host(fs, r.root.path(), r.path);
    if (l.found == hostlink::Found::fault) {
        return fault_reply<hostlink::DoneReply>(l.error);
    }
    if (l.found != hostlink::Found::yes || !S_ISDIR(l.st.st_mode)) {
        return dos_failure<hostlink::DoneReply>(dosbase::dos_error::path_not_found);
    }
    return {};
}

hostlink::DoneReply job(HelperDesk& desk, const hostlink::request::MakeDirectory& r) {
    HostFs& fs = desk.fs;
    if (r.path.empty()) {
        return dos_failure<hostlink::DoneReply>(
            dosbase::dos_error::access_denied);  // the root exists
    }
    Lookup l = lookup_host(fs, r.root.path(), r.path);
    switch (l.found) {
        case hostlink::Found::fault:
            return fault_reply<hostlink::DoneReply>(l.error);
        case hostlink::Found::yes:
            return dos_failure<hostlink::DoneReply>(dosbase::dos_error::access_denied);
        case hostlink::Found::no_path:
            return dos_failure<hostlink::DoneReply>(dosbase::dos_error::path_not_found);
        case hostlink::Found::no_file:
            break;
    }
    int error =
        fs.make_directory(dosbase::join_host(l.host_path, dosbase::ascii_upper(r.path.back())));
    return from_errno<hostlink::DoneReply>(error, dosbase::dos_error::path_not_found);
}

hostlink::DoneReply job(HelperDesk& desk, const hostlink::request::RemoveDirectory& r) {
    HostFs& fs = desk.fs;
    if (r.path.empty()) {
        return dos_failure<hostlink::DoneReply>(dosbase::dos_error::access_denied);
    }
    Lookup l = lookup_host(fs, r.root.path(), r.path);
    if (l.found == hostlink::Found::fault) {
        return fault_reply<hostlink::DoneReply>(l.error);
    }
    if (l.found != hostlink::Found::yes || !S_ISDIR(l.st.st_mode)) {
        return dos_failure<hostlink::DoneReply>(dosbase::dos_error::path_not_found);
    }
    return from_errno<hostlink::DoneReply>(fs.remove_directory(l.host_path),
                                           dosbase::dos_error::path_not_found);
}

hostlink::OpenReply job(HelperDesk& desk, const hostlink::request::Open& r) {
    HostFs& fs = desk.fs;
    OpenFiles& files = desk.files;
    Lookup l = lookup_host(fs, r.root.path(), r.path);
    switch (l.found) {
        case hostlink::Found::fault:
            return fault_reply<hostlink::OpenReply>(l.error);
        case hostlink::Found::no_file:
            return dos_failure<hostlink::OpenReply>(dosbase::dos_error::file_not_found);
        case hostlink::Found::no_path:
            return dos_failure<hostlink::OpenReply>(dosbase::dos_error::path_not_found);
        case hostlink::Found::yes:
            break;
    }
    if (!S_ISREG(l.st.st_mode)) {
        return dos_failure<hostlink::OpenReply>(dosbase::dos_error::access_denied);
    }
    int fd = -1;
    if (int error = fs.open_read(l.host_path, fd); error != 0) {
        return from_errno<hostlink::OpenReply>(error, dosbase::dos_error::file_not_found);
    }
    if (r.utf8_as_cp437 && uint64_t(l.st.st_size) <= largest_text_read_whole) {
        // Whether it is UTF-8 is the whole file's to say: it is read whole, and held as the
        // text DOS reads where it is.
        std::string whole;
        const int error = read_whole(fs, fd, largest_text_read_whole, whole);
        if (error != 0 && error != EFBIG) {  // one that grew past it is handed over as it is
            fs.close(fd);
            return from_errno<hostlink::OpenReply>(error, dosbase::dos_error::access_denied);
        }
        if (std::optional<std::string> text =
                error == 0 ? dosbase::cp437_of_utf8(whole) : std::nullopt) {
            fs.close(fd);
            hostlink::OpenReply out;
            out.handle = files.add_text(std::move(*text), r.offset);
            return out;
        }
    }
    if (r.offset != 0 || r.utf8_as_cp437) {
        if (int error = fs.seek(fd, r.offset); error != 0) {
            fs.close(fd);
            return from_errno<hostlink::OpenReply>(error, dosbase::dos_error::file_not_found);
        }
    }
    hostlink::OpenReply out;
    out.handle = files.add(fd);
    return out;
}

hostlink::ReadReply job(HelperDesk& desk, const hostlink::request::Read& r) {
    HostFs& fs = desk.fs;
    OpenFiles& files = desk.files;
    OpenFiles::File* file = files.find(r.handle);
    if (!file) {
        return dos_failure<hostlink::ReadReply>(dosbase::dos_error::invalid_handle);
    }
    hostlink::ReadReply out;
    if (file->fd < 0) {
        const uint64_t at = std::min<uint64_t>(file->at, file->text.size());
        out.data = file->text.substr(at, r.count);
        file->at = at + out.data.size();
        return out;
    }
    if (r.count == 0) {
        return out;
    }
    out.data.resize(r.count);
    size_t got = 0;
    if (int error = fs.read(file->fd, out.data.data(), r.count, got); error != 0) {
        return from_errno<hostlink::ReadReply>(error, dosbase::dos_error::access_denied);
    }
    out.data.resize(got);
    return out;
}

hostlink::DoneReply job(HelperDesk& desk, const hostlink::request::Close& r) {
    OpenFiles& files = desk.files;
    if (!files.find(r.handle)) {
        return dos_failure<hostlink::DoneReply>(dosbase::dos_error::invalid_handle);
    }
    files.remove(r.handle, desk.fs);
    return {};
}

// The host path a DOS path names: the part that exists resolved, the rest as written. A path
// that a symbolic link would take out of its drive names nothing.
hostlink::FoundReply job(HelperDesk& desk, const hostlink::request::Resolve& r) {
    HostFs& fs = desk.fs;
    Lookup l = lookup_host(fs, r.root.path(), r.path);
    hostlink::FoundReply out;
    out.found = l.found;
    switch (l.found) {
        case hostlink::Found::fault:
            return fault_reply<hostlink::FoundReply>(l.error);
        case hostlink::Found::yes:
            out.host_path = l.host_path;
            return out;
        case hostlink::Found::no_file:
        case hostlink::Found::no_path:
            break;
    }
    if (l.leaves_drive) {
        return out;
    }
    out.host_path = l.host_path;
    for (size_t i = l.matched; i < r.path.size(); ++i) {
        out.host_path = dosbase::join_host(out.host_path, r.path[i]);
    }
    return out;
}

// Where the physical working directory `cwd` lies on this drive: found yes with its DOS path
// (empty for the root, or when DOS cannot spell it) and the length of the drive's real root,
// no_path when it lies elsewhere.
hostlink::StartReply job(HelperDesk& desk, const hostlink::request::StartDirectory& r) {
    HostFs& fs = desk.fs;
    const std::string& root = r.root.path();
    const std::string& cwd = r.cwd;
    hostlink::StartReply out;
    std::string real_root;
    if (int error = fs.real_path(root, real_root); error != 0) {
        return fault_reply<hostlink::StartReply>(error);
    }
    if (!dosbase::path_within(cwd, real_root)) {
        out.found = hostlink::Found::no_path;
        return out;
    }
    out.root_length = real_root.size();
    dosbase::DosPath components;
    for (const auto& part : std::filesystem::path(cwd.substr(real_root.size()))) {
        std::string name = part.string();
        if (name.empty() || name == "/") {
            continue;
        }
        if (!dosbase::dos_expressible_name(name)) {
            return out;  // the drive's root, then
        }
        components.push_back(dosbase::ascii_upper(name));
    }
    if (components.empty() ||
        dosbase::dos_string(components).size() > dosbase::max_directory_length) {
        return out;
    }
    // The DOS spelling must lead back to the same directory (no other entry that matches
    // first, no link out of the drive).
    Lookup l = lookup_host(fs, root, components);
    std::string real_cwd;
    if (l.found == hostlink::Found::yes && S_ISDIR(l.st.st_mode) &&
        fs.real_path(cwd, real_cwd) == 0 && real_cwd == l.host_path) {
        out.directory = std::move(components);
    }
    return out;
}

bool is_plain_file_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

bool is_executable_file(HostFs& fs, const std::string& path) {
    struct stat st {};
    return fs.stat(path, st) == 0 && S_ISREG(st.st_mode) && fs.access(path, X_OK) == 0;
}

// The executable file of `dir` named `name` without regard to case: the exact spelling first,
// then the other spellings in byte order so the choice does not depend on directory order.
hostlink::FoundReply job(HelperDesk& desk, const hostlink::request::FindProgram& r) {
    HostFs& fs = desk.fs;
    const std::string& dir = r.directory;
    const std::string& name = r.name;
    hostlink::FoundReply out;
    out.found = hostlink::Found::no_file;
    if (dir.empty() || !is_plain_file_name(name)) {
        return out;
    }
    std::string exact = dosbase::join_host(dir, name);
    if (is_executable_file(fs, exact)) {
        out.found = hostlink::Found::yes;
        out.host_path = exact;
        return out;
    }
    std::vector<std::string> names;
    if (int error = fs.list_directory(dir, names); error != 0) {
        return listing_fault(error) ? fault_reply<hostlink::FoundReply>(error) : out;
    }
    std::vector<std::string> spellings;
    for (std::string& entry : names) {
        if (entry != name && dosbase::equal_ignoring_case(entry, name)) {
            spellings.push_back(std::move(entry));
        }
    }
    std::sort(spellings.begin(), spellings.end());
    for (const std::string& spelling : spellings) {
        std::string candidate = dosbase::join_host(dir, spelling);
        if (is_executable_file(fs, candidate)) {
            out.found = hostlink::Found::yes;
            out.host_path = candidate;
            return out;
        }
    }
    return out;
}

hostlink::FoundReply job(HelperDesk& desk, const hostlink::request::Executable& r) {
    HostFs& fs = desk.fs;
    hostlink::FoundReply out;
    out.found = is_executable_file(fs, r.path) ? hostlink::Found::yes : hostlink::Found::no_file;
    return out;
}

hostlink::DoneReply job(HelperDesk& desk, const hostlink::request::WriteFile& r) {
    hostlink::DoneReply out;
    out.fault = write_file(desk.fs, r.path, r.contents);
    return out;
}

// Each mount point's size: 0 for one that is not a directory (a file bound in), unknown
// where it does not answer.
hostlink::SizesReply job(HelperDesk& desk, const hostlink::request::MountSizes& r) {
    HostFs& fs = desk.fs;
    hostlink::SizesReply out;
    for (const std::string& m : r.mount_points) {
        struct stat st {};
        struct statvfs vfs {};
        uint64_t size = hostlink::unknown_size;
        if (fs.stat(m, st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                size = 0;
            } else if (fs.statvfs(m, vfs) == 0) {
                size = uint64_t(vfs.f_blocks) * vfs.f_frsize;
            }
        }
        out.sizes.push_back(size);
    }
    return out;
}

// A small file read whole; none there is no fault, and says whether its directory is.
hostlink::ContentsReply job(HelperDesk& desk, const hostlink::request::ReadSmallFile& r) {
    HostFs& fs = desk.fs;
    hostlink::ContentsReply out;
    int fd = -1;
    if (int error = fs.open_read(r.path, fd); error != 0) {
        struct stat st {};
        if (error == ENOTDIR) {
            out.found = hostlink::Found::no_path;
        } else if (error != ENOENT) {
            out.fault = error;
        } else if (int dir_error = fs.stat(directory_of(r.path), st); dir_error == 0) {
            out.found = S_ISDIR(st.st_mode) ? hostlink::Found::no_file : hostlink::Found::no_path;
        } else if (dir_error == ENOENT || dir_error == ENOTDIR) {
            out.found = hostlink::Found::no_path;
        } else {
            out.fault = dir_error;
        }
        return out;
    }
    int error = read_whole(fs, fd, r.limit, out.contents);
    fs.close(fd);
    if (error != 0) {
        out.fault = error;
        out.contents.clear();
    }
    return out;
}

hostlink::MadeReply job(HelperDesk& desk, const hostlink::request::CreateFile& r) {
    HostFs& fs = desk.fs;
    hostlink::MadeReply out;
    bool made_directory = false;
    if (int error = make_directories(fs, directory_of(r.path), made_directory); error != 0) {
        out.fault = error;
        return out;
    }
    if (r.only_in_new_directory && !made_directory) {
        return out;
    }
    const int error = create_file(fs, r.path, r.contents);
    out.made = error == 0;
    out.fault = error == EEXIST ? 0 : error;
    return out;
}

hostlink::DoneReply job(HelperDesk& desk, const hostlink::request::AppendFile& r) {
    hostlink::DoneReply out;
    out.fault = append_to_file(desk.fs, r.path, r.contents);
    return out;
}

}  // namespace

uint32_t OpenFiles::add(int fd) {
    uint32_t handle = next_++;
    files_[handle] = File{fd, {}, 0};
    return handle;
}

uint32_t OpenFiles::add_text(std::string text, uint64_t at) {
    uint32_t handle = next_++;
    files_[handle] = File{-1, std::move(text), at};
    return handle;
}

OpenFiles::File* OpenFiles::find(uint32_t handle) {
    auto it = files_.find(handle);
    return it == files_.end() ? nullptr : &it->second;
}

void OpenFiles::remove(uint32_t handle, HostFs& fs) {
    auto it = files_.find(handle);
    if (it == files_.end()) {
        return;
    }
    if (it->second.fd >= 0) {
        fs.close(it->second.fd);
    }
    files_.erase(it);
}

void OpenFiles::close_all(HostFs& fs) {
    for (const auto& [handle, file] : files_) {
        if (file.fd >= 0) {
            fs.close(file.fd);
        }
    }
    files_.clear();
}

hostlink::HostReply perform(HelperDesk& desk, const hostlink::HostRequest& request) {
    return std::visit([&](const auto& r) -> hostlink::HostReply { return job(desk, r); }, request);
}

}  // namespace voltab::hostside
