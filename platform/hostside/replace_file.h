#pragma once

#include <string>

namespace voltab::hostside {

// Replaces the file at `path` with `text`, whole or not at all. The text goes to a new file
// of a random name in the same directory, created exclusively, so that no name planted there
// beforehand (a symlink to someone's file, say) is ever opened; the file gets mode 0600 and is
// synced, then renamed over `path`. A symlink at `path` is itself replaced, never written
// through. Returns 0, or the errno value of the step that failed; the temporary file is gone
// then and `path` is as it was.
int replace_file(const std::string& path, const std::string& text);

}  // namespace voltab::hostside
