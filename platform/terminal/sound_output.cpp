#include "platform/terminal/sound_output.h"

namespace voltab::terminal {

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
            if (auto pcm = open_pcm_sink()) {
                return pcm;
            }
            return std::make_unique<BellSink>(bell, clock);
    }
    return std::make_unique<pc::SilentSink>();
}

}  // namespace voltab::terminal
