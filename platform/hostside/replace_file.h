#pragma once

#include <string>

#include "platform/hostside/host_fs.h"

namespace voltab::hostside {

// The directory a path's last name is in ("/" for "/a", "." for a bare name).
std::string directory_of(const std::string& path);

// `text` as a new file at `path`, created exclusively (mode 0666 less the umask): a name taken
// already, by a symlink too, is left as it is (EEXIST). Written whole and synced, or removed
// again. Returns 0 or the errno value of the step that failed.
int create_file(HostFs& fs, const std::string& path, const std::string& text);

// `text` at the end of the existing file `path` (a link followed), synced. Returns 0 or the
// errno value of the step that failed.
int append_to_file(HostFs& fs, const std::string& path, const std::string& text);

// The directory `path` with those above it that are missing, as `mkdir -p` makes them; `made`
// says whether `path` itself was made now (not there before, nor made meanwhile by another).
int make_directories(HostFs& fs, const std::string& path, bool& made);

// Replaces the file at `path` with `text`, whole or not at all. The text goes to a new file
// of a random name in the same directory, created exclusively, so that no name planted there
// beforehand (a symlink to someone's file, say) is ever opened; the file gets mode 0600 and is
// synced, then renamed over `path`. A symlink at `path` is itself replaced, never written
// through. Returns 0, or the errno value of the step that failed; the temporary file is gone
// then and `path` is as it was.
int replace_file(HostFs& fs, const std::string& path, const std::string& text);

// `text` into `path` as a file a user names for a program's answer: a regular file, a new name
// or a link to a regular file is replaced as replace_file does; what is no regular file (a
// device, a FIFO, a socket, or a link to one: /dev/stdout, a shell's process substitution) is
// written into, never replaced.
int write_file(HostFs& fs, const std::string& path, const std::string& text);

}  // namespace voltab::hostside
