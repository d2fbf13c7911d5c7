/*
 * Builds a reverberant tail by circulating sound through eight delay lines of unequal length, each
 * damped and attenuated before it is mixed into the others. Line lengths must be set before the
 * decay, because the gains are derived from them. Until prepared, processing returns silence.
 */
#include "plugins/quenbry/engine/Room.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qnby::dsp
{
void Room::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    static constexpr std::array<double, numLines> lineMs { 29.7, 37.1, 41.1, 43.7, 53.3, 59.9, 67.9, 73.1 };
    for (size_t i = 0; i < lines.size(); ++i)
    {
        lengths[i] = std::max (1, (int) std::lround (lineMs[i] * sampleRate / 1000.0));
        lines[i].assign ((size_t) lengths[i], 0.0f);
    }
    dampingCoefficient = (float) std::exp (-2.0 * std::numbers::pi * 5000.0 / sampleRate);
    // Outside the clamped range, so setDecay below cannot return early and recomputes the gains
    // for the new lengths.
    decay = -1.0f;
    reset();
    setDecay (4.0f);
}

void Room::setDecay (float seconds)
{
    const float t = std::clamp (seconds, 0.3f, 30.0f);
    if (t == decay)
        return;
    decay = t;
    // A signal falls 60 dB in t seconds whatever line it takes: 0.05 s at t = 5 gives about 0.933
    // per pass.
    for (size_t i = 0; i < lines.size(); ++i)
        gains[i] = (float) std::pow (10.0, -3.0 * lengths[i] / (sampleRate * t));
}

void Room::reset()
{
    for (auto& line : lines)
        std::fill (line.begin(), line.end(), 0.0f);
    positions.fill (0);
    damping.fill (0.0f);
}

StereoSample Room::process (float inLeft, float inRight)
{
    if (lengths[0] == 0)
        return {};
    std::array<float, numLines> p {};
    float sum = 0.0f;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const float x = lines[i][(size_t) positions[i]];
        damping[i] = (damping[i] - x) * dampingCoefficient + x;
        p[i] = damping[i] * gains[i];
        sum += p[i];
    }

    const StereoSample out { (p[0] - p[2] + p[4] - p[6]) * 0.5f, (p[1] - p[3] + p[5] - p[7]) * 0.5f };

    // Two eighths of the sum: subtracting it from each line keeps the total energy, leaving decay
    // to gains and damping.
    const float s = sum * 0.25f;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        lines[i][(size_t) positions[i]] = p[i] - s + 0.35f * ((i % 2) == 0 ? inLeft : inRight);
        if (++positions[i] >= lengths[i])
            positions[i] = 0;
    }
    return out;
}
} // namespace qnby::dsp
