/*
 * Layers short windowed grains, read from recorded memory, into a quiet stereo texture. Each
 * render call counts down to the next spawn, lets spawnGrain fill a free slot when due, then sums
 * the active grains. publishGrains is a separate step that copies grain state into the atomics, so
 * render alone leaves the displayed values unchanged.
 */
#include "plugins/quenbry/engine/Fog.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qnby::dsp
{
Fog::Fog()
{
    for (auto& level : grainLevels)
        level.store (0.0f, std::memory_order_relaxed);
    for (auto& position : grainPositions)
        position.store (-1, std::memory_order_relaxed);
}

void Fog::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    reseed (1);
}

void Fog::reseed (std::uint64_t seed)
{
    rng.seed (seed ^ 0xF06F06ull);
    for (auto& grain : grains)
        grain.active = false;
    countdown = 0;
    publishGrains();
}

void Fog::spawnGrain (const MemoryRecorder& memory, std::int64_t now)
{
    const float r1 = rng.nextFloat();
    const float r2 = rng.nextFloat();
    const double grainSeconds = ((0.6 + 0.8 * r1) * 0.24 * amount + 0.06) * grainLengthFactor;
    const double rate = 37.0 * amount + 3.0;
    // Set before the early returns, so a refused grain waits a full interval instead of retrying
    // on the next sample. At amount 1 the rate is 40 per second: r2 from 0 to 1 gives gaps of 480
    // to 1920 samples at 48 kHz.
    countdown = std::llround ((0.4 + 1.2 * r2) * sampleRate / rate);

    const auto length = (std::int64_t) (grainSeconds * sampleRate);
    const auto held = memory.available (now);
    // Rejecting a zero length also protects the division by grain.length in render and
    // publishGrains.
    if (held < length + (std::int64_t) (0.05 * sampleRate) || length <= 0)
        return;

    auto free = std::find_if (grains.begin(), grains.end(), [] (const Grain& g) { return ! g.active; });
    if (free == grains.end())
        return;

    const float r3 = rng.nextFloat();
    const double r3Squared = (double) r3 * r3;
    Grain grain;
    // Squaring favours recent material: r3 of 0.5 reaches back only a quarter of the spare
    // history. Subtracting length keeps the whole grain behind now.
    grain.start = now - (std::int64_t) ((double) (held - length) * r3Squared) - length;
    grain.length = (std::int32_t) length;
    grain.age = 0;
    // Older grains are quieter, and the square root offsets overlap: 0.3 s grains at 40 per second
    // divide the gain by sqrt(13), about 3.6.
    grain.gain = (float) (0.9 * std::pow (1.0 - r3Squared, 1.5) / std::sqrt (grainSeconds * rate + 1.0));

    const float r4 = rng.nextFloat();
    // Equal-power pan: the squared gains sum to one, so r4 of 0.5 gives about 0.707 per side.
    const double angle = r4 * std::numbers::pi / 2.0;
    grain.leftGain = (float) std::cos (angle);
    grain.rightGain = (float) std::sin (angle);
    grain.active = true;
    *free = grain;
}

StereoSample Fog::render (const MemoryRecorder& memory, std::int64_t now)
{
    StereoSample out;
    // At zero amount the countdown and active grains freeze rather than run out.
    if (amount <= 0.0f)
        return out;

    if (--countdown <= 0)
        spawnGrain (memory, now);

    for (auto& grain : grains)
    {
        if (! grain.active)
            continue;
        const float s = std::sin (std::numbers::pi_v<float> * (float) grain.age / (float) grain.length);
        const float w = s * s * grain.gain;
        const auto position = grain.start + grain.age;
        out.left += w * memory.read (0, position, now) * grain.leftGain;
        out.right += w * memory.read (1, position, now) * grain.rightGain;
        if (++grain.age >= grain.length)
            grain.active = false;
    }
    return out;
}

void Fog::publishGrains()
{
    for (size_t i = 0; i < grains.size(); ++i)
    {
        const auto& grain = grains[i];
        if (grain.active && amount > 0.0f)
        {
            const float s = std::sin (std::numbers::pi_v<float> * (float) grain.age / (float) grain.length);
            grainPositions[i].store (grain.start + grain.age, std::memory_order_relaxed);
            grainLevels[i].store (std::min (3.0f * grain.gain, 1.0f) * s * s, std::memory_order_relaxed);
        }
        else
        {
            // Only the position marks a slot idle; its level keeps the last stored value.
            grainPositions[i].store (-1, std::memory_order_relaxed);
        }
    }
}
} // namespace qnby::dsp
