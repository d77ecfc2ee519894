#include <memory>

#include "platform/terminal/sound_output.h"

#ifdef VOLTAB_HAVE_ALSA

#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace voltab::terminal {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr unsigned sample_rate = 48000;
constexpr unsigned buffer_us = 15000;
// How far ahead of what is heard the wave is written: every change of the speaker is heard
// this long after it is made, the ends of a tone as its start, so each tone keeps its length.
constexpr auto lead = std::chrono::milliseconds(15);
// Between changes it is kept this much less ahead, so that a change the thread comes to a
// little late still falls on its time.
constexpr auto slack = std::chrono::milliseconds(3);
constexpr snd_pcm_uframes_t chunk_frames = sample_rate / 200;  // 5 ms at most per write
// How long the thread sleeps while the device is that far ahead, unless the speaker changes.
constexpr auto refill_interval = std::chrono::milliseconds(2);
// How long silence is played after a tone before the device stops, so that a tone soon after
// finds it running.
constexpr auto linger = std::chrono::milliseconds(500);
constexpr size_t most_changes = 64;
constexpr int16_t amplitude = 4000;
constexpr double lowest_hz = 20.0;
constexpr double highest_hz = 20000.0;

// ALSA reports its troubles through this; none of them may reach the terminal.
void silent_alsa_error(const char*, int, const char*, int, const char*, ...) {}

// ALSA's library, loaded when a sink is opened rather than with the program: loading and
// linking it cost every start 0.3-0.5 ms before the first screen, sound or not. Without it
// there is no device to open, and the bell is the sound.
struct Alsa {
    decltype(&::snd_lib_error_set_handler) error_set_handler;
    decltype(&::snd_pcm_open) open;
    decltype(&::snd_pcm_close) close;
    decltype(&::snd_pcm_set_params) set_params;
    decltype(&::snd_pcm_sw_params_malloc) sw_params_malloc;
    decltype(&::snd_pcm_sw_params_free) sw_params_free;
    decltype(&::snd_pcm_sw_params_current) sw_params_current;
    decltype(&::snd_pcm_sw_params_set_start_threshold) sw_params_set_start_threshold;
    decltype(&::snd_pcm_sw_params) sw_params;
    decltype(&::snd_pcm_state) state;
    decltype(&::snd_pcm_delay) delay;
    decltype(&::snd_pcm_prepare) prepare;
    decltype(&::snd_pcm_drop) drop;
    decltype(&::snd_pcm_writei) writei;
    decltype(&::snd_pcm_recover) recover;
};

constexpr const char* alsa_library = "libasound.so.2";

template <typename Function>
bool look_up(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
    return function != nullptr;
}

// Loaded once, and kept: its plugins may hold threads and handlers of their own.
const Alsa* load_alsa() {
    void* library = ::dlopen(alsa_library, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return nullptr;
    }
    static Alsa alsa;
    const bool found = look_up(library, "snd_lib_error_set_handler", alsa.error_set_handler) &&
                       look_up(library, "snd_pcm_open", alsa.open) &&
                       look_up(library, "snd_pcm_close", alsa.close) &&
                       look_up(library, "snd_pcm_set_params", alsa.set_params) &&
                       look_up(library, "snd_pcm_sw_params_malloc", alsa.sw_params_malloc) &&
                       look_up(library, "snd_pcm_sw_params_free", alsa.sw_params_free) &&
                       look_up(library, "snd_pcm_sw_params_current", alsa.sw_params_current) &&
                       look_up(library, "snd_pcm_sw_params_set_start_threshold",
                               alsa.sw_params_set_start_threshold) &&
                       look_up(library, "snd_pcm_sw_params", alsa.sw_params) &&
                       look_up(library, "snd_pcm_state", alsa.state) &&
                       look_up(library, "snd_pcm_delay", alsa.delay) &&
                       look_up(library, "snd_pcm_prepare", alsa.prepare) &&
                       look_up(library, "snd_pcm_drop", alsa.drop) &&
                       look_up(library, "snd_pcm_writei", alsa.writei) &&
                       look_up(library, "snd_pcm_recover", alsa.recover);
    return found ? &alsa : nullptr;
}

const Alsa* loaded_alsa() {
    static const Alsa* loaded = load_alsa();
    return loaded;
}

snd_pcm_sframes_t frames_in(SteadyClock::duration d) {
    return snd_pcm_sframes_t(std::chrono::duration_cast<std::chrono::microseconds>(d).count() *
                             sample_rate / 1000000);
}

// A change of the speaker and when it was made.
struct SpeakerChange {
    SteadyClock::time_point at;
    bool on;
    double hz;
};

// Plays the square wave from its own thread, so that the program is never held up: it only
// queues the speaker's changes under a lock. The device is written without blocking, never
// more than `lead` ahead of what it plays, and each change is placed in the wave where it
// falls in time: what is already written of the old sound is what sounds until the change,
// and back-to-back tones keep their lengths.
class PcmSink final : public pc::SoundSink {
  public:
    PcmSink(const Alsa& alsa, snd_pcm_t* pcm)
        : alsa_(alsa), pcm_(pcm), thread_([this] { run(); }) {}

    ~PcmSink() override {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        thread_.join();
        // What is written of the last tone still sounds, so its end is not cut; a device that
        // does not play it holds the end no longer than its buffer lasts.
        snd_pcm_sframes_t queued = 0;
        if (alsa_.state(pcm_) == SND_PCM_STATE_RUNNING && alsa_.delay(pcm_, &queued) == 0) {
            auto most = snd_pcm_sframes_t(sample_rate / 1000 * buffer_us / 1000);
            std::this_thread::sleep_for(std::chrono::microseconds(
                int64_t(std::clamp<snd_pcm_sframes_t>(queued, 0, most)) * 1000000 / sample_rate));
        }
        alsa_.close(pcm_);
    }

    void speaker_on(double hz) override { change(true, std::clamp(hz, lowest_hz, highest_hz)); }
    void speaker_off() override { change(false, 0); }

  private:
    void change(bool on, double hz) {
        {
            std::lock_guard lock(mutex_);
            if (changes_.size() == most_changes) {
                changes_.pop_front();
            }
            changes_.push_back({SteadyClock::now(), on, hz});
        }
        changed_.notify_all();
    }

    void run() {
        bool running = false;  // the device is fed, with the wave or with silence
        bool waiting = false;  // it is far enough ahead
        auto quiet_since = SteadyClock::now();
        for (;;) {
            std::optional<SpeakerChange> next;
            {
                std::unique_lock lock(mutex_);
                auto due = [&] { return quit_ || !changes_.empty(); };
                if (!running) {
                    changed_.wait(lock, due);
                } else if (waiting) {
                    changed_.wait_for(lock, refill_interval, due);
                }
                if (quit_ && changes_.empty()) {
                    return;  // the changes made before the end are all placed
                }
                if (!changes_.empty()) {
                    next = changes_.front();
                    changes_.pop_front();
                }
            }
            if (next) {
                if (running) {
                    // The old sound up to the moment the change falls on.
                    write_ahead(lead - (SteadyClock::now() - next->at));
                }
                sounding_ = next->on;
                step_ = next->hz / sample_rate;
                phase_ = 0;
                quiet_since = next->at;
                if (sounding_ && !running) {
                    alsa_.prepare(pcm_);
                    running = true;
                }
            }
            if (running && !sounding_ && SteadyClock::now() - quiet_since >= linger) {
                alsa_.drop(pcm_);
                running = false;
                continue;
            }
            if (running) {
                waiting = !write_ahead(lead - slack);
            }
        }
    }

    // Writes the current sound until the device holds `ahead` of it; false when it already
    // did.
    bool write_ahead(SteadyClock::duration ahead) {
        snd_pcm_sframes_t queued = 0;
        if (alsa_.state(pcm_) == SND_PCM_STATE_RUNNING && alsa_.delay(pcm_, &queued) < 0) {
            queued = 0;
        }
        snd_pcm_sframes_t wanted = frames_in(ahead) - queued;
        bool wrote = false;
        while (wanted > 0) {
            auto n = std::min<snd_pcm_sframes_t>(wanted, snd_pcm_sframes_t(buffer_.size()));
            double p = phase_;
            for (snd_pcm_sframes_t i = 0; i < n; ++i) {
                buffer_[size_t(i)] = !sounding_ ? int16_t(0)
                                     : p < 0.5  ? amplitude
                                                : int16_t(-amplitude);
                p += step_;
                if (p >= 1.0) {
                    p -= 1.0;
                }
            }
            snd_pcm_sframes_t written = alsa_.writei(pcm_, buffer_.data(), snd_pcm_uframes_t(n));
            if (written == -EAGAIN) {
                break;
            }
            if (written < 0) {
                alsa_.recover(pcm_, int(written), 1);
                break;
            }
            phase_ += double(written) * step_;
            phase_ -= std::floor(phase_);
            wanted -= written;
            wrote = wrote || written > 0;
            if (written < n) {
                break;
            }
        }
        return wrote;
    }

    const Alsa& alsa_;
    snd_pcm_t* pcm_;
    // The writing thread's own.
    std::vector<int16_t> buffer_ = std::vector<int16_t>(chunk_frames);
    bool sounding_ = false;
    double step_ = 0;   // of the phase per sample
    double phase_ = 0;  // 0..1 within one period
    // Shared with the program's thread.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<SpeakerChange> changes_;
    bool quit_ = false;
    std::thread thread_;
};

}  // namespace

std::unique_ptr<pc::SoundSink> open_pcm_sink() {
    const Alsa* loaded = loaded_alsa();
    if (loaded == nullptr) {
        return nullptr;
    }
    const Alsa& a = *loaded;
    a.error_set_handler(silent_alsa_error);
    snd_pcm_t* pcm = nullptr;
    // Opened without blocking, so that a busy device fails at once instead of holding us up.
    if (a.open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
        return nullptr;
    }
    // It stays so: the sink's thread never waits in a write, where it would not see a change.
    // The device starts with the first sample written.
    snd_pcm_sw_params_t* sw = nullptr;
    const bool set = a.set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                                  sample_rate, 1, buffer_us) >= 0 &&
                     a.sw_params_malloc(&sw) >= 0 && a.sw_params_current(pcm, sw) >= 0 &&
                     a.sw_params_set_start_threshold(pcm, sw, 1) >= 0 && a.sw_params(pcm, sw) >= 0;
    if (sw != nullptr) {
        a.sw_params_free(sw);
    }
    if (!set) {
        a.close(pcm);
        return nullptr;
    }
    return std::make_unique<PcmSink>(a, pcm);
}

}  // namespace voltab::terminal

#else

namespace voltab::terminal {

std::unique_ptr<pc::SoundSink> open_pcm_sink() {
    return nullptr;
}

}  // namespace voltab::terminal

#endif
