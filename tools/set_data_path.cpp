// voltab-set-data-path: rewrites the 24-character path field of a built voltab binary.
//
// The field is the whole field: a 5-character label (skipped by the program, "PATH " as
// delivered) and the directory of VOLTAB.DAT, e.g. "PATH N:\SHARED\UTIL"; a shorter one is
// padded with blanks. The binary is replaced whole (a new file renamed over it), and left
// untouched on every refusal (exit status 2).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/path_field.h"

namespace {

using voltab::app::path_field_length;
constexpr int exit_done = 0;
// Returned when the help text cannot be printed; a failure to write the binary is a refusal and
// gives 2.
constexpr int exit_not_written = 1;
constexpr int exit_refused = 2;
// The literal is split because E is a hex digit: written as one string, the escape would take it
// in as part of the number.
constexpr std::string_view elf_magic =
    "\x7f"
    "ELF";

// Thrown by the helpers below and caught in main, which prints the message and returns
// exit_refused.
struct Refusal {
    std::string message;
};

std::string program_name(const char* argv0) {
    std::string_view name = argv0 != nullptr ? argv0 : "";
    size_t slash = name.rfind('/');
    if (slash != std::string_view::npos) {
        name.remove_prefix(slash + 1);
    }
    // The name is empty when argv[0] is null, empty or ends in a slash.
    return name.empty() ? "voltab-set-data-path" : std::string(name);
}

std::string usage(const std::string& name) {
    return "usage: " + name +
           " BINARY FIELD\n"
           "\n"
           "Sets the path field of the voltab binary BINARY: where it looks for VOLTAB.DAT.\n"
           "FIELD is up to 24 printable ASCII characters, a 5-character label that the\n"
           "program skips and the directory, up to the first blank (\"PATH U:\" gives\n"
           "U:\\VOLTAB.DAT); a shorter field is padded with blanks. On any refusal the\n"
           "binary is left as it was and the exit status is 2. See voltab-set-data-path(1).\n";
}

std::string reason(int error) {
    return std::strerror(error);
}

std::string read_whole(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw Refusal{"cannot read " + path + ": " + reason(errno)};
    }
    std::string data;
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            // Kept before close, which may set errno itself.
            int error = errno;
            close(fd);
            throw Refusal{"cannot read " + path + ": " + reason(error)};
        }
        if (n == 0) {
            break;
        }
        data.append(buffer, size_t(n));
    }
    close(fd);
    return data;
}

// Where the 24 characters between the two markers start: exactly one such place.
size_t field_offset(const std::string& data, const std::string& path) {
    const std::string_view begin = voltab::app::path_field_begin_marker;
    const std::string_view end = voltab::app::path_field_end_marker;
    std::vector<size_t> places;
    for (size_t at = data.find(begin); at != std::string::npos; at = data.find(begin, at + 1)) {
        const size_t field = at + begin.size();
        if (data.compare(field + path_field_length, end.size(), end) == 0) {
            places.push_back(field);
        }
    }
    // With no match there is nothing to set, and with several there is no telling which one the
    // program reads.
    if (places.size() != 1) {
        throw Refusal{path + " holds " + std::to_string(places.size()) +
                      " marked path fields; exactly one is needed"};
    }
    return places.front();
}

// write may take fewer bytes than it was given, so the view is cut by what went out and the rest
// is tried again. A result of 0 counts as failure, which keeps the loop from running forever.
bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data.remove_prefix(size_t(n));
    }
    return true;
}

// `data` in place of `path`: written beside it with its mode, then renamed over it.
void replace_file(const std::string& path, const std::string& data) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        throw Refusal{"cannot write " + path + ": " + reason(errno)};
    }
    const size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash);
    // The temporary file is in the target's own directory because rename cannot cross file
    // systems. "bin/voltab" gives "bin/", a bare name gives "./", and "/voltab" has an empty
    // directory and so gives "/". mkstemp then fills in the X characters in place, so temp holds
    // the real name afterwards.
    std::string temp = directory + "/.set-data-path.XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) {
        throw Refusal{"cannot write " + path + ": " + reason(errno)};
    }
    // mkstemp creates the file for its owner alone and not executable, so the old mode bits have
    // to be copied. fsync comes before the rename so that the new content is on disk before it
    // takes over the name.
    bool written = write_all(fd, data) && fchmod(fd, st.st_mode & 07777) == 0 && fsync(fd) == 0;
    int error = errno;
    // close is called whatever happened before, but its error is kept only if the earlier steps
    // succeeded, so the message gives the first cause.
    if (close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && rename(temp.c_str(), path.c_str()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        unlink(temp.c_str());
        throw Refusal{"cannot write " + path + ": " + reason(error)};
    }
}

// The checks on the field and the binary come before replace_file, so a refusal there happens
// before a file is created.
int set_field(const std::string& path, std::string field) {
    if (field.size() > path_field_length) {
        throw Refusal{"the field has " + std::to_string(field.size()) +
                      " characters; it takes at most 24"};
    }
    for (unsigned char c : field) {
        // A blank, 32, is allowed; DEL, 127, and bytes above it are not.
        if (c < 32 || c >= 127) {
            throw Refusal{"the field may hold printable ASCII characters only"};
        }
    }
    std::string data = read_whole(path);
    if (!data.starts_with(elf_magic)) {
        throw Refusal{path + " is not an executable (no ELF header)"};
    }
    const size_t at = field_offset(data, path);
    // Padding keeps the replacement at the old length, so nothing else in the binary moves. "PATH
    // U:" has 7 characters and gets 17 blanks.
    field.resize(path_field_length, ' ');
    const std::string old = data.substr(at, path_field_length);
    data.replace(at, path_field_length, field);
    replace_file(path, data);
    std::printf("%s: path field '%s' -> '%s'\n", path.c_str(), old.c_str(), field.c_str());
    return exit_done;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string name = program_name(argc > 0 ? argv[0] : nullptr);
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::fputs(usage(name).c_str(), stdout);
        // Output is buffered, so a failed write, to a full disk for example, may show only when it
        // is flushed.
        return std::fflush(stdout) == 0 ? exit_done : exit_not_written;
    }
    try {
        if (argc != 3) {
            // A wrong number of arguments takes the same way out as other refusals: one line on
            // stderr and status 2.
            throw Refusal{"usage: " + name + " BINARY FIELD (FIELD: up to 24 characters)"};
        }
        return set_field(argv[1], argv[2]);
    } catch (const Refusal& refusal) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), refusal.message.c_str());
        return exit_refused;
    }
}
