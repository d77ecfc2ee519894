#pragma once

#include <string>

namespace voltab::dosbase {

// A drive's own directory on the host, where its root lies: the one name and type it has from
// the drive table to the helper that makes its calls. Made from text where the table is read;
// never taken for the host path of a file on the drive.
class DriveRoot {
  public:
    DriveRoot() = default;
    DriveRoot(std::string path) : path_(std::move(path)) {}  // NOLINT: the table's text
    DriveRoot(const char* path) : path_(path) {}             // NOLINT: the table's text

    const std::string& path() const { return path_; }
    bool empty() const { return path_.empty(); }
    friend bool operator==(const DriveRoot&, const DriveRoot&) = default;

  private:
    std::string path_;
};

}  // namespace voltab::dosbase
