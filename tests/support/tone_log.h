#pragma once

#include <vector>

#include "platform/pc/sound.h"

namespace voltab::test {

// Every sound the PC made, in order, for a test to read back.
struct ToneLog final : pc::ToneObserver {
    void heard(const pc::ToneRecord& tone) override { tones.push_back(tone); }
    std::vector<pc::ToneRecord> tones;
};

}  // namespace voltab::test
