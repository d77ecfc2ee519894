#pragma once

// The tones in a recording of square waves: where each starts, how long it lasts and its
// frequency, read from the samples alone. A tone is a stretch of sound whose half-periods
// (the samples between sign changes) stay alike; a tone that follows another at once starts
// where they change for good.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace voltab::e2e {

struct HeardTone {
    double start_ms;
    double length_ms;
    double hz;
};

inline std::string describe(const std::vector<HeardTone>& tones) {
    std::string out;
    for (const HeardTone& t : tones) {
        char line[96];
        std::snprintf(line, sizeof line, "%.0f Hz for %.1f ms at %.1f ms; ", t.hz, t.length_ms,
                      t.start_ms);
        out += line;
    }
    return out.empty() ? "no tone" : out;
}

namespace heard {

constexpr int loud = 1000;               // of a sample's magnitude, against silence
constexpr double alike = 0.3;            // how far a half-period may stray within one tone
constexpr int settled_half_periods = 3;  // in a row, for a change of tone to count

struct Stretch {
    size_t begin, end;  // samples
};

// The stretches of sound, gaps of a few samples bridged.
inline std::vector<Stretch> sounding(const std::vector<int16_t>& samples, size_t bridge) {
    std::vector<Stretch> out;
    size_t quiet = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(int(samples[i])) < loud) {
            ++quiet;
            continue;
        }
        if (out.empty() || quiet > bridge) {
            out.push_back({i, i + 1});
        } else {
            out.back().end = i + 1;
        }
        quiet = 0;
    }
    return out;
}

}  // namespace heard

inline std::vector<HeardTone> heard_tones(const std::vector<int16_t>& samples, int rate) {
    using namespace heard;
    std::vector<HeardTone> out;
    auto ms = [rate](double samples_count) { return samples_count * 1000.0 / rate; };
    for (const Stretch& s : sounding(samples, size_t(rate / 1000))) {
        // The sign changes within the stretch.
        std::vector<size_t> flips;
        for (size_t i = s.begin + 1; i < s.end; ++i) {
            if ((samples[i] < 0) != (samples[i - 1] < 0) && std::abs(int(samples[i])) >= loud) {
                flips.push_back(i);
            }
        }
        size_t begin = s.begin;
        size_t first_flip = 0;  // of the current tone, in flips
        double half = 0;        // its half-period
        auto close = [&](size_t end, size_t last_flip) {
            double hz = 0;
            if (last_flip > first_flip) {
                hz = double(last_flip - first_flip) * rate /
                     (2.0 * double(flips[last_flip] - flips[first_flip]));
            }
            out.push_back({ms(double(begin)), ms(double(end - begin)), hz});
        };
        for (size_t k = 1; k < flips.size(); ++k) {
            double h = double(flips[k] - flips[k - 1]);
            if (half == 0) {
                half = h;
                continue;
            }
            bool strays = std::fabs(h - half) > alike * half;
            // A change of tone: this and the next few half-periods all unlike the tone's.
            bool changed = strays;
            for (int j = 1; changed && j < settled_half_periods; ++j) {
                if (k + size_t(j) >= flips.size()) {
                    changed = false;
                    break;
                }
                double next = double(flips[k + size_t(j)] - flips[k + size_t(j) - 1]);
                changed = std::fabs(next - half) > alike * half;
            }
            if (changed) {
                // The new tone starts with a whole half-period of its own before flips[k].
                double next = double(flips[k + 1] - flips[k]);
                size_t boundary = std::max(flips[k - 1], flips[k] - size_t(next));
                close(boundary, k - 1);
                begin = boundary;
                first_flip = k;
                half = next;
            } else if (!strays && k - first_flip < 8) {
                // The first half-periods set the tone's (a 4.8-sample one alternates 4 and 5).
                half = double(flips[k] - flips[first_flip]) / double(k - first_flip);
            }
        }
        close(s.end, flips.empty() ? 0 : flips.size() - 1);
    }
    return out;
}

}  // namespace voltab::e2e
