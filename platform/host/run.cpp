#include "platform/host/run.h"

#include <unistd.h>

#include <cstring>

#include "app/dispatcher.h"
#include "app/endings.h"
#include "app/startup.h"
#include "core/system.h"
#include "platform/console/console.h"
#include "platform/doskernel/dos_kernel.h"
#include "platform/host/drive_table.h"
#include "platform/host/exit_status.h"
#include "platform/host/notes_advice.h"
#include "platform/host/screenless_dos.h"
#include "platform/host/start_up.h"
#include "platform/host/usage.h"
#include "platform/interpreter/command_interpreter.h"
#include "platform/pc/clock.h"
#include "platform/pc/pc.h"
#include "platform/terminal/sound_output.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/termination.h"

namespace voltab::host {

namespace {

// The terminal as the settings want it.
terminal::TerminalOptions screen_options(const Settings& settings) {
    terminal::TerminalOptions o;
    o.palette = settings.palette;
    o.term = settings.term;
    o.colorterm = settings.colorterm;
    o.answer_awaited = !settings.cwd_file.empty();
    return o;
}

// How the system's run ended: its exit status, and whether it ended as the system says (the
// last screen then stays above the shell prompt) or was cut short by a signal.
struct SystemEnd {
    int status = 0;
    bool as_the_system_says = false;
};

// The system on the terminal, from its start-up to an ending; nothing when the terminal could
// not be taken (`error` says why).
std::optional<SystemEnd> run_system(core::System& sys, terminal::Terminal& term,
                                    std::string& error) {
    try {
        if (!term.start(error)) {
            term.restore();
            return std::nullopt;
        }
        return SystemEnd{app::run(sys, app::start_up(sys)), true};
    } catch (const terminal::TerminationRequested& request) {
        app::remove_service(sys);
        // Signal 0: the user gave up at the terminal-size message.
        return SystemEnd{request.signal() == 0 ? 0 : exit_signal_base + request.signal(), false};
    }
}

// What goes on stderr below the last screen: a cwd file that could not be written, the mounts
// left without a letter, and where the notes were looked for when the screen said they could
// not be read (in DOS's words), with what to do.
void say_after_the_end(const Settings& settings, int cwd_error,
                       const std::vector<std::string>& unlettered, doskernel::DosKernel& kernel,
                       const core::System& sys) {
    if (cwd_error != 0) {
        say(settings.cwd_file + " could not be written: " + std::strerror(cwd_error));
    }
    if (!unlettered.empty()) {
        say(unlettered_line(unlettered));
    }
    if (const uint16_t notes_error = sys.report.notes_error; notes_error != 0) {
        const NotesPlace place = notes_place(kernel, sys.data.data_file_path, notes_error);
        for (const std::string& line : notes_advice(place, notes_template_path())) {
            say(line);
        }
    }
}

}  // namespace

int run_program(const Environment& env, const hostlink::SpawnerEntry& spawner) {
    const std::string host_cwd = working_directory();
    const std::optional<Settings> settings = settings_or_say(env, host_cwd);
    if (!settings) {
        return exit_invalid;
    }
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        say("needs a terminal: standard input and output must be a terminal");
        return exit_failed;
    }
    if (const std::optional<std::string> refusal = missing_terminal_type(env)) {
        say(*refusal);
        return exit_failed;
    }
    // First, while the process has one thread and little memory: the helpers that make every
    // host call that could block on a share.
    std::shared_ptr<hostlink::HelperProcess> helpers = start_helpers(spawner, HelperStart::spawned);
    if (!helpers) {
        return exit_failed;
    }

    pc::HostClock clock;
    pc::Pc pc(clock, pc::PcOptions{settings->adapter, settings->pacing});
    console::Console console(pc);
    terminal::Terminal term(pc, screen_options(*settings));
    term.hold_input();

    std::vector<std::string> unlettered;
    std::vector<std::string> told;  // what was made of the user's own directory
    doskernel::DosKernel kernel(
        pc, console, screen_kernel_options(*settings, host_cwd, helpers, unlettered, told));
    interpreter::HostCommandInterpreter interpreter(
        console, term, kernel, settings->commands,
        env("PATH").value_or("/usr/local/bin:/usr/bin:/bin"));
    kernel.set_interpreter(&interpreter);
    kernel.install();
    kernel.survey_drives();
    auto sound =
        terminal::make_sound(settings->sound, terminal::session_is_remote(env), term, clock);
    pc.set_sound(*sound);
    pc.timer().set_tones_take_time(settings->sound != terminal::SoundMode::off);
    pc.set_display(&term);
    pc.set_key_source(&term);
    pc.set_attention(&term);

    core::System sys(pc, console);
    std::string error;
    const std::optional<SystemEnd> end = run_system(sys, term, error);
    if (!end) {
        say(error);
        return exit_failed;
    }
    pc.set_sound(pc::silence());
    pc.set_attention(nullptr);
    const int cwd_error = kernel.write_cwd_file();
    if (end->as_the_system_says) {
        term.finish(console.row());  // the last screen stays above the shell prompt, as on DOS
    } else {
        term.restore();
    }
    for (const std::string& line : told) {
        say(line);
    }
    say_after_the_end(*settings, cwd_error, unlettered, kernel, sys);
    return end->status;
}

}  // namespace voltab::host
