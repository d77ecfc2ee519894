#include "platform/terminal/sound_output.h"

#include <future>
#include <system_error>

namespace voltab::terminal {

namespace {

// The audio device opened in the background: opening it (ALSA reading its configuration, a
// sound server answering, or not) took 9-25 ms here, which the first screen need not wait
// for. The first change of the speaker waits for the open, and from then on the sound goes to
// the device, or to the bell when it did not open.
class OpeningPcmSink final : public pc::SoundSink {
  public:
    OpeningPcmSink(Bell& bell, pc::Clock& clock) : bell_(bell, clock) {
        try {
            opening_ = std::async(std::launch::async, open_pcm_sink);
        } catch (const std::system_error&) {
            opened_ = open_pcm_sink();  // no thread to be had: opened here and now
        }
    }
    void speaker_on(double hz) override { sink().speaker_on(hz); }
    void speaker_off() override { sink().speaker_off(); }

  private:
    pc::SoundSink& sink() {
        if (opening_.valid()) {
            try {
                opened_ = opening_.get();
            } catch (const std::system_error&) {
                opened_.reset();  // its sink found no thread to play from: the bell it is
            }
        }
        return opened_ ? *opened_ : static_cast<pc::SoundSink&>(bell_);
    }

    BellSink bell_;
    std::unique_ptr<pc::SoundSink> opened_;
    // Waited for when the sink goes, should no tone have come.
    std::future<std::unique_ptr<pc::SoundSink>> opening_;
};

}  // namespace

void BellSink::speaker_on(double) {
    pc::Duration now = clock_.now();
    if (last_ring_ && now - *last_ring_ < min_gap) {
        return;
    }
    last_ring_ = now;
    bell_.ring();
}

bool session_is_remote(const EnvironmentLookup& environment) {
    auto set = [&](std::string_view name) {
        std::optional<std::string> value = environment(name);
        return value && !value->empty();
    };
    return set("SSH_CONNECTION") || set("SSH_TTY");
}

std::unique_ptr<pc::SoundSink> make_sound(SoundMode mode, bool remote_session, Bell& bell,
                                          pc::Clock& clock) {
    switch (mode) {
        case SoundMode::off:
            return std::make_unique<pc::SilentSink>();
        case SoundMode::bell:
            return std::make_unique<BellSink>(bell, clock);
        case SoundMode::automatic:
            if (remote_session) {
                return std::make_unique<BellSink>(bell, clock);
            }
            [[fallthrough]];
        case SoundMode::pcm:
            return std::make_unique<OpeningPcmSink>(bell, clock);
    }
    return std::make_unique<pc::SilentSink>();
}

}  // namespace voltab::terminal
