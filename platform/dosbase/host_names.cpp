/*
 * Joins and compares host paths purely as text, without asking the file system.
 */
#include "platform/dosbase/host_names.h"

namespace voltab::dosbase {

std::string join_host(const std::string& directory, const std::string& name) {
    if (!directory.empty() && directory.back() == '/') {
        return directory + name;
    }
    return directory + "/" + name;
}

bool path_within(const std::string& path, const std::string& root) {
    if (root == "/") {
        return !path.empty() && path.front() == '/';
    }
    // The character after the prefix must be a slash: "/mnt/cd" is not within "/mnt/c".
    return path.compare(0, root.size(), root) == 0 &&
           (path.size() == root.size() || path[root.size()] == '/');
}

}  // namespace voltab::dosbase
