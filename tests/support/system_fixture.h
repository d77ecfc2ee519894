#pragma once

// The whole program on a headless PC: console, DOS kernel with drives on temporary
// directories, and the system's state, started as the program starts.

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/dispatcher.h"
#include "app/startup.h"
#include "core/system.h"
#include "platform/console/console.h"
#include "platform/doskernel/dos_kernel.h"
#include "platform/interpreter/command_interpreter.h"
#include "platform/pc/terminal_handover.h"
#include "tests/support/headless.h"
#include "tests/support/spawner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/thread_helpers.h"

namespace voltab::test {

// 26 notes in the normal layout: "<colour digit><text>" CR LF each.
inline std::string notes_file(const std::vector<std::string>& first_notes = {}) {
    std::string out;
    for (size_t i = 0; i < 26; ++i) {
        std::string note =
            i < first_notes.size() ? first_notes[i] : "1Drive " + std::string(1, char('A' + i));
        out += note + "\r\n";
    }
    return out;
}

struct RunResult {
    bool ended = false;  // the program ended (exit_status is valid)
    int exit_status = 0;
    core::Place last = core::Place::ended;  // the routine that was waiting when the keys ran out
};

class SystemFixture {
  public:
    // `host_fs` replaces the kernel's host calls (sizes or faults of a test's choosing).
    explicit SystemFixture(std::vector<doskernel::DriveMapping> drives = {},
                           pc::Adapter adapter = pc::Adapter::color, std::string host_cwd = "",
                           std::shared_ptr<hostside::HostFs> host_fs = nullptr)
        : h(adapter),
          console(h.pc),
          kernel(h.pc, console, options(std::move(drives), host_cwd, std::move(host_fs))),
          sys(h.pc, console) {
        kernel.install();
    }

    // External commands through the built-in interpreter, with these aliases.
    void use_commands(interpreter::Aliases aliases) {
        interpreter = std::make_unique<interpreter::HostCommandInterpreter>(
            console, handover, kernel, std::move(aliases), "/usr/bin:/bin");
        kernel.set_interpreter(interpreter.get());
    }

    // Start-up as the program does it; returns where it goes next (the main screen).
    core::Place start() { return app::start_up(sys); }

    // Runs from `place` until the program ends or the scripted keys run out.
    RunResult run(core::Place place) {
        RunResult r;
        try {
            while (place != core::Place::ended) {
                r.last = place;
                place = app::enter(sys, place);
            }
            r.ended = true;
            r.exit_status = sys.exit_status;
        } catch (const test::ScriptEnded&) {
        }
        return r;
    }

    ScreenDump screen() const { return h.screen(); }

    HeadlessPc h;
    console::Console console;
    doskernel::DosKernel kernel;
    core::System sys;
    pc::NoHandover handover;
    std::unique_ptr<interpreter::HostCommandInterpreter> interpreter;

  private:
    static doskernel::KernelOptions options(std::vector<doskernel::DriveMapping> drives,
                                            std::string host_cwd,
                                            std::shared_ptr<hostside::HostFs> host_fs) {
        doskernel::KernelOptions o;
        o.drives = std::move(drives);
        o.host_cwd = host_cwd.empty() ? std::filesystem::current_path().string() : host_cwd;
        o.deadline = std::chrono::milliseconds(2000);
        if (host_fs) {
            o.helpers = thread_helpers(std::move(host_fs));
        } else {
            o.helpers = hostlink::HelperProcess::start(spawner_entry());
        }
        return o;
    }
};

}  // namespace voltab::test
