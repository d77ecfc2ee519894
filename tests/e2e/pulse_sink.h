#pragma once

// A sound card that keeps real time, for hearing the program's tones: a PulseAudio server of
// the test's own (its socket in a scratch directory, no system or session service involved)
// with a null sink of 48 kHz mono s16le, and a recording of that sink's monitor. The program
// reaches it through ALSA's pulse plugin, named for it alone by ALSA_CONFIG_PATH and
// PULSE_SERVER. The server and the recorder are stopped by their PIDs when it goes, whatever
// the test did.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/host_process.h"

namespace voltab::e2e {

class PulseSink {
  public:
    static constexpr int sample_rate = 48000;
    static constexpr const char* sink_name = "voltab_test";

    // Why no such sink can be made here, or "" when it can.
    static std::string unavailable() {
        for (const char* tool : {"pulseaudio", "parec", "pactl"}) {
            if (!on_path(tool)) {
                return std::string(tool) +
                       " is not installed (Debian pulseaudio, pulseaudio-utils): "
                       "scripts/setup-packages installs it";
            }
        }
        if (!pulse_plugin_installed()) {
            return "ALSA's pulse plugin is not installed (Debian libasound2-plugins): "
                   "scripts/setup-packages installs it";
        }
        return "";
    }

    PulseSink()
        : socket_(scratch_.path() / "native"),
          alsa_config_(scratch_.path() / "asound.conf"),
          recording_(scratch_.path() / "monitor.raw") {
        scratch_.make_dir("runtime");
        scratch_.make_dir("home");
        scratch_.write("asound.conf", "pcm.!default { type pulse }\nctl.!default { type pulse }\n");
        if (start_server() && wait_for_server() && start_recorder()) {
            ok_ = wait_for_samples();
        }
    }

    ~PulseSink() {
        stop(recorder_);
        stop(server_);
    }

    PulseSink(const PulseSink&) = delete;
    PulseSink& operator=(const PulseSink&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }

    // What a program needs in its environment to play into the sink through ALSA's default.
    std::map<std::string, std::string> program_env() const {
        return {{"ALSA_CONFIG_PATH", alsa_config_.string()},
                {"PULSE_SERVER", "unix:" + socket_.string()},
                {"XDG_RUNTIME_DIR", (scratch_.path() / "runtime").string()}};
    }

    // Ends the recording and gives its samples; `settle` lets the last sound reach it first.
    std::vector<int16_t> finish(std::chrono::milliseconds settle = std::chrono::milliseconds(400)) {
        std::this_thread::sleep_for(settle);
        stop(recorder_);
        std::vector<int16_t> samples;
        if (auto raw = read_text_file(recording_)) {
            samples.resize(raw->size() / sizeof(int16_t));
            std::memcpy(samples.data(), raw->data(), samples.size() * sizeof(int16_t));
        }
        return samples;
    }

  private:
    static bool on_path(const std::string& tool) {
        const char* path = std::getenv("PATH");
        std::string dirs = path ? path : "/usr/bin:/bin";
        size_t start = 0;
        while (start <= dirs.size()) {
            size_t end = dirs.find(':', start);
            std::string dir = dirs.substr(start, end == std::string::npos ? end : end - start);
            if (!dir.empty() && ::access((dir + "/" + tool).c_str(), X_OK) == 0) {
                return true;
            }
            if (end == std::string::npos) {
                break;
            }
            start = end + 1;
        }
        return false;
    }

    static bool pulse_plugin_installed() {
        std::error_code ec;
        for (const auto& dir : std::filesystem::directory_iterator("/usr/lib", ec)) {
            if (std::filesystem::exists(dir.path() / "alsa-lib/libasound_module_pcm_pulse.so",
                                        ec)) {
                return true;
            }
        }
        return std::filesystem::exists("/usr/lib/alsa-lib/libasound_module_pcm_pulse.so", ec);
    }

    std::vector<std::string> env() const {
        return {"PATH=/usr/bin:/bin", "HOME=" + (scratch_.path() / "home").string(),
                "XDG_RUNTIME_DIR=" + (scratch_.path() / "runtime").string(),
                "PULSE_SERVER=unix:" + socket_.string()};
    }

    // Starts `argv` with this sink's environment, its output into `output`.
    pid_t spawn(const std::vector<std::string>& argv, const std::filesystem::path& output) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO,
                                         (scratch_.path() / (argv[0] + ".log")).c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<char*> args = c_strings(argv);
        std::vector<std::string> vars_text = env();
        std::vector<char*> vars = c_strings(vars_text);
        pid_t pid = 0;
        int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), vars.data());
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0) {
            error_ = "cannot start " + argv[0] + ": " + std::strerror(failed);
            return 0;
        }
        return pid;
    }

    bool start_server() {
        server_ =
            spawn({"pulseaudio", "--daemonize=no", "-n", "--exit-idle-time=-1", "--use-pid-file=no",
                   "--disable-shm=yes", "--log-target=stderr",
                   "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket_.string(),
                   "--load=module-null-sink sink_name=" + std::string(sink_name) +
                       " rate=48000 channels=1 format=s16le"},
                  "/dev/null");
        return server_ != 0;
    }

    bool wait_for_server() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (!alive(server_)) {
                error_ = "pulseaudio ended: " + log_of("pulseaudio");
                server_ = 0;
                return false;
            }
            if (run_process({"pactl", "list", "short", "sinks"}, env()).out.find(sink_name) !=
                std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        error_ = "pulseaudio did not answer on its socket: " + log_of("pulseaudio");
        return false;
    }

    bool start_recorder() {
        recorder_ = spawn({"parec", "--raw", "--format=s16le", "--rate=48000", "--channels=1",
                           "--latency-msec=10", "-d", std::string(sink_name) + ".monitor"},
                          recording_);
        return recorder_ != 0;
    }

    // The monitor takes a while before its first samples arrive: the recording must be
    // running before the program plays anything.
    bool wait_for_samples() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::error_code ec;
        while (std::chrono::steady_clock::now() < deadline) {
            if (std::filesystem::file_size(recording_, ec) >= sample_rate / 10 * sizeof(int16_t)) {
                return true;
            }
            if (!alive(recorder_)) {
                error_ = "parec ended: " + log_of("parec");
                recorder_ = 0;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        error_ = "no samples from the sink's monitor: " + log_of("parec");
        return false;
    }

    std::string log_of(const std::string& tool) const {
        return read_text_file(scratch_.path() / (tool + ".log")).value_or("");
    }

    static bool alive(pid_t pid) {
        int status = 0;
        return pid != 0 && ::waitpid(pid, &status, WNOHANG) == 0;
    }

    // Ends a process of ours by its PID: SIGTERM, then SIGKILL if it lingers.
    static void stop(pid_t& pid) {
        if (pid == 0) {
            return;
        }
        ::kill(pid, SIGTERM);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int status = 0;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid = 0;
    }

    ScratchDir scratch_;
    std::filesystem::path socket_;
    std::filesystem::path alsa_config_;
    std::filesystem::path recording_;
    pid_t server_ = 0;
    pid_t recorder_ = 0;
    bool ok_ = false;
    std::string error_;
};

}  // namespace voltab::e2e
