#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/pc/clock.h"
#include "platform/pc/sound.h"

namespace voltab::terminal {

// VOLTAB_SOUND: `auto` (PCM when a local audio device opens and the session is not remote,
// else the bell), `pcm`, `bell`, `off`.
enum class SoundMode { automatic, pcm, bell, off };

// Something that can ring the terminal bell.
class Bell {
  public:
    virtual ~Bell() = default;
    virtual void ring() = 0;
};

// The speaker as the terminal bell: one ring as a tone starts, at most a few a second.
class BellSink final : public pc::SoundSink {
  public:
    static constexpr pc::Duration min_gap = std::chrono::milliseconds(250);

    BellSink(Bell& bell, pc::Clock& clock) : bell_(bell), clock_(clock) {}
    void speaker_on(double hz) override;
    void speaker_off() override {}

  private:
    Bell& bell_;
    pc::Clock& clock_;
    std::optional<pc::Duration> last_ring_;
};

// A square wave through the host's audio device (nothing when it cannot be opened).
std::unique_ptr<pc::SoundSink> open_pcm_sink();

// True when the session runs over SSH (audio would play on the wrong machine).
bool session_is_remote();

// The sink for `mode`. `pcm` falls back to the bell when no audio device opens.
std::unique_ptr<pc::SoundSink> make_sound(SoundMode mode, Bell& bell, pc::Clock& clock);

}  // namespace voltab::terminal
