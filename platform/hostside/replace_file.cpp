#include "platform/hostside/replace_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "platform/dosbase/host_names.h"

namespace voltab::hostside {

namespace {

// The temporary file's name in the target's directory; make_temporary fills in the X's.
constexpr const char* temporary_name = ".voltab-XXXXXX";

// Writes all of `text`; 0 or the errno value.
int write_all(HostFs& fs, int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        size_t written = 0;
        if (int error = fs.write(fd, text.data() + done, text.size() - done, written)) {
            return error;
        }
        if (written == 0) {
            return EIO;
        }
        done += written;
    }
    return 0;
}

int write_into(HostFs& fs, const std::string& path, const std::string& text) {
    int fd = -1;
    if (int error = fs.open_write(path, fd)) {
        return error;
    }
    int error = write_all(fs, fd, text);
    if (int closed = fs.close(fd); error == 0) {
        error = closed;
    }
    return error;
}

// All of `text` into `fd`, synced, and `fd` closed whatever happened; the first error, or 0.
int write_synced_and_close(HostFs& fs, int fd, const std::string& text) {
    int error = write_all(fs, fd, text);
    if (error == 0) {
        error = fs.sync(fd);
    }
    if (int closed = fs.close(fd); error == 0) {
        error = closed;
    }
    return error;
}

bool regular_or_directory(mode_t mode) {
    return S_ISREG(mode) || S_ISDIR(mode);
}

}  // namespace

std::string directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

int append_to_file(HostFs& fs, const std::string& path, const std::string& text) {
    int fd = -1;
    if (int error = fs.open_append(path, fd)) {
        return error;
    }
    return write_synced_and_close(fs, fd, text);
}

int create_file(HostFs& fs, const std::string& path, const std::string& text) {
    int fd = -1;
    if (int error = fs.create_new(path, fd)) {
        return error;
    }
    int error = write_synced_and_close(fs, fd, text);
    if (error != 0) {
        fs.unlink(path);  // ours alone: nobody else could have had the name
    }
    return error;
}

int make_directories(HostFs& fs, const std::string& path, bool& made) {
    made = false;
    // The missing ones, from `path` up to the first that is there.
    std::vector<std::string> missing;
    for (std::string p = path;; p = directory_of(p)) {
        struct stat st {};
        const int error = fs.stat(p, st);
        if (error == 0) {
            if (!S_ISDIR(st.st_mode)) {
                return ENOTDIR;
            }
            break;
        }
        if (error != ENOENT || p == "/" || p == ".") {
            return error;
        }
        missing.push_back(p);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        const int error = fs.make_directory(*it);
        if (error == EEXIST) {
            continue;  // made meanwhile, by another run
        }
        if (error != 0) {
            return error;
        }
        made = it == missing.rend() - 1;
    }
    return 0;
}

int replace_file(HostFs& fs, const std::string& path, const std::string& text) {
    if (path.empty()) {
        return ENOENT;
    }
    if (path.back() == '/') {
        return EISDIR;
    }
    std::string directory = directory_of(path);
    std::string temporary = dosbase::join_host(directory, temporary_name);
    // Created exclusively with a random name, mode 0600: a name that exists already, a symlink
    // included, is never opened; another is tried.
    int fd = -1;
    if (int error = fs.make_temporary(temporary, fd)) {
        return error;
    }
    int error = write_synced_and_close(fs, fd, text);
    if (error == 0) {
        error = fs.rename(temporary, path);
    }
    if (error != 0) {
        fs.unlink(temporary);
    }
    return error;
}

int write_file(HostFs& fs, const std::string& path, const std::string& text) {
    struct stat st {};
    if (!path.empty() && fs.lstat(path, st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            return EISDIR;
        }
        struct stat target {};
        const bool special = S_ISLNK(st.st_mode) ? fs.stat(path, target) == 0 &&
                                                       !regular_or_directory(target.st_mode)
                                                 : !S_ISREG(st.st_mode);
        if (special) {
            return write_into(fs, path, text);
        }
    }
    return replace_file(fs, path, text);
}

}  // namespace voltab::hostside
