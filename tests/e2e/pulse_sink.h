#pragma once

// A sound card that keeps real time, for hearing the program's tones: a PulseAudio server of
// the test's own (its socket in a scratch directory, no system or session service involved)
// with a null sink of 48 kHz mono s16le, and a recording of that sink's monitor. The program
// reaches it through ALSA's pulse plugin, named for it alone by ALSA_CONFIG_PATH and
// PULSE_SERVER. The server and the recorder are stopped by their PIDs when it goes, whatever
// the test did.

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/host_process.h"
#include "tests/harness/process.h"

namespace voltab::e2e {

class PulseSink {
  public:
    static constexpr int sample_rate = 48000;
    static constexpr const char* sink_name = "voltab_test";

    // Why no such sink can be made here, or "" when it can.
    static std::string unavailable() {
        for (const char* tool : {"pulseaudio", "parec", "pactl"}) {
            if (!harness::find_on_path(tool)) {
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
        recorder_.end();
        server_.end();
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
        recorder_.end();
        std::vector<int16_t> samples;
        if (auto raw = read_text_file(recording_)) {
            samples.resize(raw->size() / sizeof(int16_t));
            std::memcpy(samples.data(), raw->data(), samples.size() * sizeof(int16_t));
        }
        return samples;
    }

  private:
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

    // Starts `argv` with this sink's environment, its output into `output` and its messages
    // into a log of its own.
    harness::Process spawn(const std::vector<std::string>& argv,
                           const std::filesystem::path& output) {
        harness::Process p(
            harness::Spawn{.argv = argv,
                           .env = env(),
                           .out = harness::Stream::file(output),
                           .err = harness::Stream::file(scratch_.path() / (argv[0] + ".log"))});
        if (!p.started()) {
            error_ = p.error();
        }
        return p;
    }

    bool start_server() {
        server_ =
            spawn({"pulseaudio", "--daemonize=no", "-n", "--exit-idle-time=-1", "--use-pid-file=no",
                   "--disable-shm=yes", "--log-target=stderr",
                   "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket_.string(),
                   "--load=module-null-sink sink_name=" + std::string(sink_name) +
                       " rate=48000 channels=1 format=s16le"},
                  "/dev/null");
        return server_.started();
    }

    bool wait_for_server() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (!server_.running()) {
                error_ = "pulseaudio ended: " + log_of("pulseaudio");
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
        return recorder_.started();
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
            if (!recorder_.running()) {
                error_ = "parec ended: " + log_of("parec");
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

    ScratchDir scratch_;
    std::filesystem::path socket_;
    std::filesystem::path alsa_config_;
    std::filesystem::path recording_;
    harness::Process server_;
    harness::Process recorder_;
    bool ok_ = false;
    std::string error_;
};

}  // namespace voltab::e2e
