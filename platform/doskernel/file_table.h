#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/dosbase/dos_path.h"

namespace voltab::doskernel {

// DOS file handles: 0-4 are the standard devices, files get 5 onward. A file remembers its
// drive, whose helper holds it open under `helper_handle` and makes its reads, and where it is
// and how far it has been read, so that another helper can open it again there.
class FileTable {
  public:
    static constexpr uint16_t first_file = 5;
    static constexpr uint16_t handle_limit = 20;

    struct File {
        uint8_t drive = 0;
        uint32_t helper_handle = 0;
        uint64_t generation = 0;  // of the drive's helper that holds it open
        dosbase::DosPath path;
        uint64_t offset = 0;  // bytes read so far
    };

    static bool is_device(uint16_t handle) { return handle < first_file; }

    std::optional<uint16_t> add(File file) {
        for (uint16_t h = first_file; h < handle_limit; ++h) {
            if (!files_[h]) {
                files_[h] = std::move(file);
                return h;
            }
        }
        return std::nullopt;
    }
    File* find(uint16_t handle) {
        return handle < handle_limit && files_[handle] ? &*files_[handle] : nullptr;
    }
    void remove(uint16_t handle) {
        if (handle < handle_limit) {
            files_[handle].reset();
        }
    }

  private:
    std::array<std::optional<File>, handle_limit> files_{};
};

}  // namespace voltab::doskernel
