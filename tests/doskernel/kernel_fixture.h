#pragma once

// A DOS kernel on a headless PC with drives on temporary directories, and helpers that make
// int 21h calls the way a program does: registers in, int 21h, registers out.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/doskernel/dos_kernel.h"
#include "platform/pc/layout.h"
#include "tests/support/headless.h"
#include "tests/support/spawner.h"

namespace voltab::doskernel::test {

inline constexpr uint8_t int_dos = 0x21;

// A directory tree removed at the end of the test.
class TempTree {
  public:
    TempTree() {
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("voltab-kernel-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        std::filesystem::create_directories(path_);
    }
    ~TempTree() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    std::string path() const { return path_.string(); }
    std::string dir(const std::string& relative) const {
        auto p = path_ / relative;
        std::filesystem::create_directories(p);
        return p.string();
    }
    std::string file(const std::string& relative, const std::string& content) const {
        auto p = path_ / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }

  private:
    std::filesystem::path path_;
};

// The registers a call came back with.
struct Reply {
    bool carry = false;
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
};

class KernelHarness {
  public:
    static constexpr uint16_t data = pc::layout::program_data;
    static constexpr uint16_t path_buffer = 0x0100;
    static constexpr uint16_t io_buffer = 0x1000;

    explicit KernelHarness(KernelOptions options)
        : console(h.pc), kernel(h.pc, console, with_helpers(std::move(options))) {
        kernel.install();
    }

    // Helper processes of their own where the options name none.
    static KernelOptions with_helpers(KernelOptions options) {
        if (!options.helpers) {
            options.helpers = hostlink::HelperProcess::start(voltab::test::spawner_entry());
        }
        return options;
    }

    static KernelOptions options(std::vector<DriveMapping> drives, std::string host_cwd = "/",
                                 std::chrono::milliseconds timeout = std::chrono::seconds(2)) {
        KernelOptions o;
        o.drives = std::move(drives);
        o.host_cwd = std::move(host_cwd);
        o.deadline = timeout;
        return o;
    }

    // int 21h with AH:AL and the other registers as given; carry clear before the call.
    Reply call(uint8_t ah, uint8_t al = 0, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
        pc::Registers& r = h.pc.regs;
        r.ax.set(ah, al);
        r.bx.x = bx;
        r.cx.x = cx;
        r.dx.x = dx;
        r.ds = data;
        r.es = data;
        r.set_carry(false);
        h.pc.interrupt(int_dos);
        return Reply{r.carry(), r.ax.x, r.bx.x, r.cx.x, r.dx.x};
    }
    // A function that takes an ASCIIZ path at DS:DX.
    Reply path_call(uint8_t ah, const std::string& path, uint8_t al = 0) {
        h.pc.memory.write_string(data, path_buffer, path);
        h.pc.memory.write8(data, uint16_t(path_buffer + path.size()), 0);
        return call(ah, al, 0, 0, path_buffer);
    }
    // 47h into a 64-byte buffer at DS:SI; the text before the 0.
    Reply current_directory(uint8_t drive, std::string& out) {
        h.pc.regs.si = io_buffer;
        Reply r = call(0x47, 0, 0, 0, drive);
        out = h.pc.memory.read_asciiz(data, io_buffer, 64);
        return r;
    }

    voltab::test::HeadlessPc h;
    console::Console console;
    DosKernel kernel;
};

}  // namespace voltab::doskernel::test
