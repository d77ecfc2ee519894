// What a helper process does for each request: the host side of the DOS functions, the
// command interpreter's program search, the drive table's sizes and the cwd file.
#include "platform/doskernel/host_jobs.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "platform/doskernel/dos_errors.h"
#include "platform/doskernel/host_lookup.h"
#include "platform/doskernel/replace_file.h"

namespace voltab::doskernel {

namespace {

HostReply fault_reply(int error) {
    HostReply out;
    out.fault = error;
    out.found = Found::fault;
    return out;
}

HostReply dos_failure(uint16_t code) {
    HostReply out;
    out.dos_code = code;
    return out;
}

HostReply from_errno(int error, uint16_t missing) {
    HostError e = classify_errno(error, missing);
    return e.drive_fault ? fault_reply(error) : dos_failure(e.dos_code);
}

// The drive's own directory, checked.
HostReply probe(HostFs& fs, const std::string& root) {
    struct stat st {};
    int error = fs.stat(root, st);
    if (error == 0 && !S_ISDIR(st.st_mode)) {
        error = ENOTDIR;
    }
    if (error == 0) {
        return {};
    }
    // Whatever stops the drive's own directory makes the drive unusable.
    return fault_reply(classify_errno(error, 0).drive_fault ? error : ENOENT);
}

// A drive that is reachable now answers: its directory, and its filesystem's space, which a
// network filesystem's client asks of its server where the directory's attributes may come
// from its own cache.
HostReply state(HostFs& fs, const std::string& root) {
    HostReply out = probe(fs, root);
    if (out.fault != 0) {
        return out;
    }
    struct statvfs vfs {};
    if (int error = fs.statvfs(root, vfs); error != 0) {
        out.space_fault = error;  // a fault of the space alone, whatever errno
        return out;
    }
    out.total_bytes = uint64_t(vfs.f_blocks) * vfs.f_frsize;
    out.free_bytes = uint64_t(vfs.f_bavail) * vfs.f_frsize;
    return out;
}

HostReply change_directory(HostFs& fs, const std::string& root, const DosPath& path) {
    Lookup l = lookup_host(fs, root, path);
    if (l.found == Found::fault) {
        return fault_reply(l.error);
    }
    if (l.found != Found::yes || !S_ISDIR(l.st.st_mode)) {
        return dos_failure(dos_error::path_not_found);
    }
    return {};
}

HostReply make_directory(HostFs& fs, const std::string& root, const DosPath& path) {
    if (path.empty()) {
        return dos_failure(dos_error::access_denied);  // the root exists
    }
    Lookup l = lookup_host(fs, root, path);
    switch (l.found) {
        case Found::fault:
            return fault_reply(l.error);
        case Found::yes:
            return dos_failure(dos_error::access_denied);
        case Found::no_path:
            return dos_failure(dos_error::path_not_found);
        case Found::no_file:
            break;
    }
    int error = fs.make_directory(join_host(l.host_path, ascii_upper(path.back())));
    return from_errno(error, dos_error::path_not_found);
}

HostReply remove_directory(HostFs& fs, const std::string& root, const DosPath& path) {
    if (path.empty()) {
        return dos_failure(dos_error::access_denied);
    }
    Lookup l = lookup_host(fs, root, path);
    if (l.found == Found::fault) {
        return fault_reply(l.error);
    }
    if (l.found != Found::yes || !S_ISDIR(l.st.st_mode)) {
        return dos_failure(dos_error::path_not_found);
    }
    return from_errno(fs.remove_directory(l.host_path), dos_error::path_not_found);
}

HostReply open_file(HostFs& fs, HelperFiles& files, const std::string& root, const DosPath& path) {
    Lookup l = lookup_host(fs, root, path);
    switch (l.found) {
        case Found::fault:
            return fault_reply(l.error);
        case Found::no_file:
            return dos_failure(dos_error::file_not_found);
        case Found::no_path:
            return dos_failure(dos_error::path_not_found);
        case Found::yes:
            break;
    }
    if (!S_ISREG(l.st.st_mode)) {
        return dos_failure(dos_error::access_denied);
    }
    int fd = -1;
    if (int error = fs.open_read(l.host_path, fd); error != 0) {
        return from_errno(error, dos_error::file_not_found);
    }
    HostReply out;
    out.handle = files.add(fd);
    return out;
}

HostReply read_file(HostFs& fs, HelperFiles& files, uint32_t handle, uint32_t count) {
    int fd = files.find(handle);
    if (fd < 0) {
        return dos_failure(dos_error::invalid_handle);
    }
    HostReply out;
    if (count == 0) {
        return out;
    }
    out.text.resize(count);
    size_t got = 0;
    if (int error = fs.read(fd, out.text.data(), count, got); error != 0) {
        return from_errno(error, dos_error::access_denied);
    }
    out.text.resize(got);
    return out;
}

HostReply close_file(HostFs& fs, HelperFiles& files, uint32_t handle) {
    int fd = files.find(handle);
    if (fd < 0) {
        return dos_failure(dos_error::invalid_handle);
    }
    files.remove(handle);
    fs.close(fd);
    return {};
}

// The host path a DOS path names: the part that exists resolved, the rest as written. A path
// that a symbolic link would take out of its drive names nothing.
HostReply resolve(HostFs& fs, const std::string& root, const DosPath& path) {
    Lookup l = lookup_host(fs, root, path);
    HostReply out;
    out.found = l.found;
    switch (l.found) {
        case Found::fault:
            return fault_reply(l.error);
        case Found::yes:
            out.text = l.host_path;
            return out;
        case Found::no_file:
        case Found::no_path:
            break;
    }
    if (l.leaves_drive) {
        return out;
    }
    out.text = l.host_path;
    for (size_t i = l.matched; i < path.size(); ++i) {
        out.text = join_host(out.text, path[i]);
    }
    return out;
}

// Where the physical working directory `cwd` lies on this drive: found yes with its DOS path
// (empty for the root, or when DOS cannot spell it) and the length of the drive's real root,
// no_path when it lies elsewhere.
HostReply start_directory(HostFs& fs, const std::string& root, const std::string& cwd) {
    HostReply out;
    std::string real_root;
    if (int error = fs.real_path(root, real_root); error != 0) {
        return fault_reply(error);
    }
    if (!path_within(cwd, real_root)) {
        out.found = Found::no_path;
        return out;
    }
    out.numbers.push_back(real_root.size());
    DosPath components;
    for (const auto& part : std::filesystem::path(cwd.substr(real_root.size()))) {
        std::string name = part.string();
        if (name.empty() || name == "/") {
            continue;
        }
        if (!dos_expressible_name(name)) {
            return out;  // the drive's root, then
        }
        components.push_back(ascii_upper(name));
    }
    if (components.empty() || dos_string(components).size() > max_directory_length) {
        return out;
    }
    // The DOS spelling must lead back to the same directory (no other entry that matches
    // first, no link out of the drive).
    Lookup l = lookup_host(fs, root, components);
    std::string real_cwd;
    if (l.found == Found::yes && S_ISDIR(l.st.st_mode) && fs.real_path(cwd, real_cwd) == 0 &&
        real_cwd == l.host_path) {
        out.words = std::move(components);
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
HostReply find_program(HostFs& fs, const std::string& dir, const std::string& name) {
    HostReply out;
    out.found = Found::no_file;
    if (dir.empty() || !is_plain_file_name(name)) {
        return out;
    }
    std::string exact = join_host(dir, name);
    if (is_executable_file(fs, exact)) {
        out.found = Found::yes;
        out.text = exact;
        return out;
    }
    std::vector<std::string> names;
    if (int error = fs.list_directory(dir, names); error != 0) {
        HostError e = classify_errno(error, 0);
        return e.drive_fault ? fault_reply(error) : out;
    }
    std::vector<std::string> spellings;
    for (std::string& entry : names) {
        if (entry != name && equal_ignoring_case(entry, name)) {
            spellings.push_back(std::move(entry));
        }
    }
    std::sort(spellings.begin(), spellings.end());
    for (const std::string& spelling : spellings) {
        std::string candidate = join_host(dir, spelling);
        if (is_executable_file(fs, candidate)) {
            out.found = Found::yes;
            out.text = candidate;
            return out;
        }
    }
    return out;
}

HostReply executable(HostFs& fs, const std::string& path) {
    HostReply out;
    out.found = is_executable_file(fs, path) ? Found::yes : Found::no_file;
    return out;
}

// Each mount point's size: 0 for one that is not a directory (a file bound in), unknown
// where it does not answer.
HostReply mount_sizes(HostFs& fs, const std::vector<std::string>& mount_points) {
    HostReply out;
    for (const std::string& m : mount_points) {
        struct stat st {};
        struct statvfs vfs {};
        uint64_t size = unknown_size;
        if (fs.stat(m, st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                size = 0;
            } else if (fs.statvfs(m, vfs) == 0) {
                size = uint64_t(vfs.f_blocks) * vfs.f_frsize;
            }
        }
        out.numbers.push_back(size);
    }
    return out;
}

}  // namespace

uint32_t HelperFiles::add(int fd) {
    uint32_t handle = next_++;
    fds_[handle] = fd;
    return handle;
}

int HelperFiles::find(uint32_t handle) const {
    auto it = fds_.find(handle);
    return it == fds_.end() ? -1 : it->second;
}

void HelperFiles::remove(uint32_t handle) {
    fds_.erase(handle);
}

void HelperFiles::close_all(HostFs& fs) {
    for (const auto& [handle, fd] : fds_) {
        fs.close(fd);
    }
    fds_.clear();
}

HostReply perform(HostFs& fs, HelperFiles& files, const HostRequest& r) {
    switch (r.kind) {
        case RequestKind::state:
            return state(fs, r.root);
        case RequestKind::change_directory:
            return change_directory(fs, r.root, r.words);
        case RequestKind::make_directory:
            return make_directory(fs, r.root, r.words);
        case RequestKind::remove_directory:
            return remove_directory(fs, r.root, r.words);
        case RequestKind::open:
            return open_file(fs, files, r.root, r.words);
        case RequestKind::read:
            return read_file(fs, files, r.handle, r.count);
        case RequestKind::close:
            return close_file(fs, files, r.handle);
        case RequestKind::resolve:
            return resolve(fs, r.root, r.words);
        case RequestKind::start_directory:
            return start_directory(fs, r.root, r.text);
        case RequestKind::find_program:
            return find_program(fs, r.root, r.text);
        case RequestKind::executable:
            return executable(fs, r.text);
        case RequestKind::write_file: {
            HostReply out;
            out.fault = replace_file(r.root, r.text);
            return out;
        }
        case RequestKind::mount_sizes:
            return mount_sizes(fs, r.words);
    }
    return fault_reply(EINVAL);
}

}  // namespace voltab::doskernel
