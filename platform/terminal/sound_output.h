#pragma once

#include <functional>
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

// What the process's environment holds for a name, as the program was given it.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// True when the session runs over SSH (audio would play on the wrong machine): SSH_CONNECTION
// or SSH_TTY is set and not empty.
bool session_is_remote(const EnvironmentLookup& environment);

// The sink for `mode`. `automatic` rings the bell in a remote session; `pcm` opens the audio
// device in the background, and falls back to the bell when it does not open.
std::unique_ptr<pc::SoundSink> make_sound(SoundMode mode, bool remote_session, Bell& bell,
                                          pc::Clock& clock);

}  // namespace voltab::terminal
