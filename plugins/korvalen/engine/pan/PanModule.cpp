/*
 * Pans the middle of a stereo signal in time with the song. A block forms one target from the
 * sweep or a held random step, a half-beat random value and an accident's side, lets the position
 * glide towards it and ramps the gains between the old and new positions. The sweep is derived
 * from the beat position, not counted up, so it follows jumps in the song.
 */
#include "plugins/korvalen/engine/pan/PanModule.h"

#include "plugins/korvalen/engine/dsp/BarRates.h"
#include "plugins/korvalen/engine/dsp/FilterDesign.h"
#include "plugins/korvalen/engine/dsp/Random.h"

#include <algorithm>
#include <cmath>

namespace krvn::dsp
{
namespace
{
struct PanGains
{
    float left, right, side;
};

// Needs p within -1..1. The root of 2 makes the centre unity: p = 0 gives 1.414 * 0.707 = 1 on
// both sides, p = -1 gives 1.414 left and 0 right and side.
PanGains gainsFor (float p) noexcept
{
    const double angle = (p + 1.0) * 3.141592653589793 / 4.0;
    return { static_cast<float> (1.4142135623730951 * std::cos (angle)),
             static_cast<float> (1.4142135623730951 * std::sin (angle)), 1.0f - std::abs (p) };
}
} // namespace

void PanModule::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    reset();
}

void PanModule::reset()
{
    position = 0.0f;
    halfBeatValue = 0.0f;
    halfBeat = -1;
    quarterCycleValue = 0.0f;
    quarterCycle = std::numeric_limits<std::int64_t>::min();
    displayValue = 0.0f;
}

void PanModule::process (float* left, float* right, int n, const ModuleContext& context,
                         const SoundSettings& settings, float weightStart, float weightEnd)
{
    if (weightStart <= 0.0f && weightEnd <= 0.0f)
    {
        if (! asleep)
        {
            reset();
            asleep = true;
        }
        return;
    }
    const bool fresh = asleep;
    asleep = false;

    const float v = context.kaputt;
    const float a = context.accidentIntensity;
    const double b = context.beatPosition;
    const double c = b / std::max (sweepPeriodBeats (context.beatsPerBar, settings.panRate), 0.25);
    const int shape = std::clamp (settings.panShape, 0, 2);

    float l = 0.0f;
    if (shape == 2)
    {
        const auto quarter = static_cast<std::int64_t> (std::floor (4.0 * c));
        if (quarter != quarterCycle)
        {
            quarterCycle = quarter;
            quarterCycleValue = 2.0f * hash01 (makeKey (quarter, context.seed, 0x9Cu)) - 1.0f;
        }
        l = quarterCycleValue;
    }
    else
    {
        l = static_cast<float> (-std::cos (6.283185307179586 * (c - std::floor (c))));
        // The square is left from three quarters of a cycle to one quarter of the next, so a cycle
        // starts in the middle of its left half.
        if (shape == 1)
            l = l < 0.0f ? -1.0f : 1.0f;
    }

    const auto half = static_cast<std::int64_t> (std::floor (2.0 * b));
    if (half != halfBeat)
    {
        halfBeat = half;
        halfBeatValue = 2.0f * hash01 (makeKey (half, context.seed, 0x9Au)) - 1.0f;
    }
    const float side = hash01 (makeKey (context.eventNumber, context.seed, 0x9Bu)) < 0.5f ? -1.0f : 1.0f;
    // With a = 0, v = 0.2, l = -1, a half-beat value of 0.5 and full width this is -0.8 + 0.1 =
    // -0.7. The clamp keeps the range gainsFor needs.
    const float target = std::clamp ((((1.0f - v) * l + v * halfBeatValue) * (1.0f - a) + a * side) * settings.panWidth,
                                     -1.0f, 1.0f);

    const float p0 = fresh ? target : position;
    if (fresh)
        position = target;
    else
    {
        const double glide = shape == 0 ? 0.01 : (shape == 1 ? 0.012 : 0.04);
        // The step depends on n, so the glide time holds for any block length: 32 samples at 48
        // kHz and 10 ms cover about 6.4% of the way.
        position += (target - position) * static_cast<float> (blockTimeCoefficient (n, sampleRate, glide));
    }
    const float p1 = position;
    displayValue = p1;

    const PanGains g0 = gainsFor (p0), g1 = gainsFor (p1);
    const float invN = 1.0f / static_cast<float> (n);
    for (int i = 0; i < n; ++i)
    {
        // h stops one step short of 1; the next block starts at p1, so the gains join without a
        // jump.
        const float h = static_cast<float> (i) * invN;
        const float inL = left[i], inR = right[i];
        const float mid = 0.5f * (inL + inR);
        const float s = 0.5f * (inL - inR) * (g0.side + (g1.side - g0.side) * h);
        const float outL = (g0.left + (g1.left - g0.left) * h) * mid + s;
        const float outR = (g0.right + (g1.right - g0.right) * h) * mid - s;
        const float w = weightAt (weightStart, weightEnd, i, n);
        left[i] = inL + w * (outL - inL);
        right[i] = inR + w * (outR - inR);
    }
}

} // namespace krvn::dsp
