#include <memory>

#include "platform/terminal/sound_output.h"

#ifdef VOLTAB_HAVE_ALSA

#include <alsa/asoundlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstdarg>
#include <mutex>
#include <thread>
#include <vector>

namespace voltab::terminal {

namespace {

constexpr unsigned sample_rate = 48000;
constexpr unsigned latency_us = 30000;
constexpr snd_pcm_uframes_t chunk_frames = sample_rate / 200;  // 5 ms per write
constexpr int16_t amplitude = 4000;
constexpr double lowest_hz = 20.0;
constexpr double highest_hz = 20000.0;

// ALSA reports its troubles through this; none of them may reach the terminal.
void silent_alsa_error(const char*, int, const char*, int, const char*, ...) {}

// Plays the square wave from its own thread, so that the program is never held up: it only
// sets the frequency, or stops, under a lock.
class PcmSink final : public pc::SoundSink {
  public:
    explicit PcmSink(snd_pcm_t* pcm) : pcm_(pcm), thread_([this] { run(); }) {}

    ~PcmSink() override {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        thread_.join();
        snd_pcm_close(pcm_);
    }

    void speaker_on(double hz) override {
        {
            std::lock_guard lock(mutex_);
            hz_ = std::clamp(hz, lowest_hz, highest_hz);
            on_ = true;
        }
        changed_.notify_all();
    }

    void speaker_off() override {
        {
            std::lock_guard lock(mutex_);
            on_ = false;
        }
        changed_.notify_all();
    }

  private:
    void run() {
        std::vector<int16_t> buffer(chunk_frames);
        double phase = 0;  // 0..1 within one period
        bool playing = false;
        for (;;) {
            double hz;
            {
                std::unique_lock lock(mutex_);
                if (!on_ && playing) {
                    snd_pcm_drop(pcm_);  // silence at once, not after the buffered samples
                    playing = false;
                }
                changed_.wait(lock, [this] { return quit_ || on_; });
                if (quit_) {
                    return;
                }
                hz = hz_;
            }
            if (!playing) {
                snd_pcm_prepare(pcm_);
                playing = true;
            }
            const double step = hz / sample_rate;
            for (auto& sample : buffer) {
                sample = phase < 0.5 ? amplitude : int16_t(-amplitude);
                phase += step;
                if (phase >= 1.0) {
                    phase -= 1.0;
                }
            }
            snd_pcm_sframes_t written = snd_pcm_writei(pcm_, buffer.data(), buffer.size());
            if (written < 0) {
                snd_pcm_recover(pcm_, int(written), 1);
            }
        }
    }

    snd_pcm_t* pcm_;
    std::mutex mutex_;
    std::condition_variable changed_;
    double hz_ = 0;
    bool on_ = false;
    bool quit_ = false;
    std::thread thread_;
};

}  // namespace

std::unique_ptr<pc::SoundSink> open_pcm_sink() {
    snd_lib_error_set_handler(silent_alsa_error);
    snd_pcm_t* pcm = nullptr;
    // Opened without blocking, so that a busy device fails at once instead of holding us up.
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
        return nullptr;
    }
    if (snd_pcm_nonblock(pcm, 0) < 0 ||
        snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, sample_rate,
                           1, latency_us) < 0) {
        snd_pcm_close(pcm);
        return nullptr;
    }
    return std::make_unique<PcmSink>(pcm);
}

}  // namespace voltab::terminal

#else

namespace voltab::terminal {

std::unique_ptr<pc::SoundSink> open_pcm_sink() {
    return nullptr;
}

}  // namespace voltab::terminal

#endif
