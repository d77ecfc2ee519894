#pragma once

#include <string>

// Host paths as text: what the kernel and the helpers both build of them.
namespace voltab::dosbase {

// `path` lies in `root` or is it (both absolute and free of "." and "..").
bool path_within(const std::string& path, const std::string& root);
// `name` in the host directory `directory`.
std::string join_host(const std::string& directory, const std::string& name);

}  // namespace voltab::dosbase
