#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace voltab::doskernel {

// DOS file handles: 0-4 are the standard devices, files get 5 onward. A file remembers its
// drive, whose helper holds it open under `helper_handle` and makes its reads.
class FileTable {
  public:
    static constexpr uint16_t first_file = 5;
    static constexpr uint16_t handle_limit = 20;

    struct File {
        uint8_t drive = 0;
        uint32_t helper_handle = 0;
        uint64_t generation = 0;  // of the drive's helper that holds it open
    };

    static bool is_device(uint16_t handle) { return handle < first_file; }

    std::optional<uint16_t> add(File file) {
        for (uint16_t h = first_file; h < handle_limit; ++h) {
            if (!files_[h]) {
                files_[h] = file;
                return h;
            }
        }
        return std::nullopt;
    }
    std::optional<File> find(uint16_t handle) const {
        return handle < handle_limit ? files_[handle] : std::nullopt;
    }
    void remove(uint16_t handle) {
        if (handle < handle_limit) {
            files_[handle].reset();
        }
    }
    const std::array<std::optional<File>, handle_limit>& all() const { return files_; }

  private:
    std::array<std::optional<File>, handle_limit> files_{};
};

}  // namespace voltab::doskernel
