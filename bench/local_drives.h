#pragma once

// Scratch directories as the local drives C: onward, C: holding UTIL\VOLTAB.DAT (a note for
// every letter), and the VOLTAB_DRIVES setting that maps them.
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace voltab::bench {

// "VOLTAB_DRIVES=C=<first>;D=<second>...": `dirs` as the drives C: onward.
inline std::string drives_setting(const std::vector<std::filesystem::path>& dirs) {
    std::string out = "VOLTAB_DRIVES=";
    for (size_t i = 0; i < dirs.size(); ++i) {
        if (i > 0) {
            out += ';';
        }
        out += char('C' + i);
        out += '=';
        out += dirs[i].string();
    }
    return out;
}

class LocalDrives {
  public:
    // `count` directories in a new temporary directory, removed with them at the end.
    explicit LocalDrives(int count) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "voltab-bench-drives-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        root_ = pattern;
        owned_ = true;
        make(count);
    }
    // `count` directories in `root`, made here and left to the caller.
    LocalDrives(const std::filesystem::path& root, int count) : root_(root) { make(count); }
    ~LocalDrives() {
        if (owned_) {
            std::error_code ignored;
            std::filesystem::remove_all(root_, ignored);
        }
    }
    LocalDrives(const LocalDrives&) = delete;
    LocalDrives& operator=(const LocalDrives&) = delete;

    const std::filesystem::path& root() const { return root_; }
    // C: first.
    const std::vector<std::filesystem::path>& dirs() const { return dirs_; }

    // The setting that maps every one of them.
    std::string setting() const { return drives_setting(dirs_); }
    // The setting that maps the first `count` of them.
    std::string setting(int count) const {
        return drives_setting(
            std::vector<std::filesystem::path>(dirs_.begin(), dirs_.begin() + count));
    }

  private:
    void make(int count) {
        for (int i = 0; i < count; ++i) {
            dirs_.push_back(root_ / std::string(1, char('C' + i)));
            std::filesystem::create_directories(dirs_.back());
        }
        std::filesystem::create_directories(dirs_[0] / "UTIL");
        std::ofstream notes(dirs_[0] / "UTIL" / "VOLTAB.DAT", std::ios::binary);
        for (int i = 0; i < 26; ++i) {
            notes << "3Drive " << char('A' + i) << "\r\n";
        }
    }

    std::filesystem::path root_;
    std::vector<std::filesystem::path> dirs_;
    bool owned_ = false;  // root_ is ours to remove
};

}  // namespace voltab::bench
