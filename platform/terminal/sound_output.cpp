#include "platform/terminal/sound_output.h"

#include <cstdlib>

namespace voltab::terminal {

namespace {

bool set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

void BellSink::speaker_on(double) {
    pc::Duration now = clock_.now();
    if (last_ring_ && now - *last_ring_ < min_gap) {
        return;
    }
    last_ring_ = now;
    bell_.ring();
}

bool session_is_remote() {
    return set("SSH_CONNECTION") || set("SSH_TTY");
}

std::unique_ptr<pc::SoundSink> make_sound(SoundMode mode, Bell& bell, pc::Clock& clock) {
    switch (mode) {
        case SoundMode::off:
            return std::make_unique<pc::SilentSink>();
        case SoundMode::bell:
            return std::make_unique<BellSink>(bell, clock);
        case SoundMode::automatic:
            if (session_is_remote()) {
                return std::make_unique<BellSink>(bell, clock);
            }
            [[fallthrough]];
        case SoundMode::pcm:
            if (auto pcm = open_pcm_sink()) {
                return pcm;
            }
            return std::make_unique<BellSink>(bell, clock);
    }
    return std::make_unique<pc::SilentSink>();
}

}  // namespace voltab::terminal
