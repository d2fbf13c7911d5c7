/*
 * Feeds a mono, high-passed sum of the input to three reverb kinds and adds their output on top of
 * the untouched left and right. Kinds 0 and 1 combine taps of one shared early line with a tank,
 * kind 2 has a tank alone, and a fade weights the kinds across the block. Output powers are left
 * for the next call to fold into a running energy, which decides when the module may sleep.
 * prepare must come before process, since it sizes the lines and computes taps and coefficients.
 */
#include "plugins/korvalen/engine/space/SpaceModule.h"

#include "plugins/korvalen/engine/dsp/FilterDesign.h"

#include <algorithm>
#include <cmath>

namespace krvn::dsp
{
namespace
{
// Milliseconds by [kind][side][tap]. The longest, 23.4, is repeated in prepare to size the early
// line, so the two must change together.
constexpr float earlyTapMs[2][2][4] = { { { 0.7f, 1.6f, 2.4f, 3.5f }, { 1.1f, 1.9f, 2.9f, 4.1f } },
                                        { { 3.1f, 7.9f, 13.3f, 19.7f }, { 4.6f, 10.2f, 16.1f, 23.4f } } };
constexpr float earlyWeights[4] = { 0.8f, 0.6f, 0.45f, 0.3f };
constexpr float earlyGains[2] = { 0.8f, 0.55f };
// Scales a kind's early and tank sound together: early taps of kind 0 end up at 0.8 * 0.6 = 0.48.
constexpr float tailGains[2] = { 0.6f, 0.55f };

struct Character
{
    float scale, preDelayMs, dampingHz, tapGain;
};
constexpr Character characters[3] = { { 0.075f, 0.3f, 5200.0f, 0.0f },
                                      { 0.32f, 1.5f, 6500.0f, 0.0f },
                                      { 1.0f, 2.0f, 8500.0f, 0.5f } };
} // namespace

float SpaceModule::decaySeconds (float size, float kaputt) noexcept
{
    return decayFromPower (sizePower (size), kaputt);
}

// 60 to the power of the clamped size: 0 gives 1, 0.5 gives about 7.75, 1 gives 60.
double SpaceModule::sizePower (float size) noexcept
{
    return std::pow (60.0, static_cast<double> (std::clamp (size, 0.0f, 1.0f)));
}

// Seconds: powers 1 to 60 give 0.1 to 6 s at kaputt 0, and 0.18 to 10.8 s at kaputt 1.
float SpaceModule::decayFromPower (double power, float kaputt) noexcept
{
    return static_cast<float> (power * 0.1 * (1.0 + 0.8 * kaputt));
}

void SpaceModule::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    earlyLine.setMinimumLength (static_cast<int> (23.4 * 0.001 * sampleRate) + 12);
    // Taps truncate to whole samples, at least 1: 0.7 ms at 48 kHz is 33.6, so 33.
    for (int k = 0; k < 2; ++k)
        for (int side = 0; side < 2; ++side)
            for (int t = 0; t < 4; ++t)
                earlyTaps[k][side][t] = std::max (1, static_cast<int> (earlyTapMs[k][side][t] * 0.001 * sampleRate));
    longestEarlyTap = *std::max_element (&earlyTaps[0][0][0], &earlyTaps[0][0][0] + 16);
    lowTracker.coefficient = static_cast<float> (onePoleCoefficient (sampleRate, 120.0));
    plateLowTracker.coefficient = static_cast<float> (onePoleCoefficient (sampleRate, 150.0));
    for (int k = 0; k < 3; ++k)
        tanks[k].prepare (sampleRate, characters[k].scale, characters[k].preDelayMs, characters[k].dampingHz, characters[k].tapGain);
    energyCoefficient = static_cast<float> (timeCoefficient (sampleRate, 0.05));
    sizePowers.forget();
    reset();
}

void SpaceModule::reset()
{
    resetSpread();
    // Does the zeroing resetSpread handed over right away, so the lines are ready on return.
    clearing.finish();
}

void SpaceModule::resetSpread()
{
    earlyLine.clear (clearing);
    lowTracker.clear();
    plateLowTracker.clear();
    for (auto& tank : tanks)
        tank.clear (clearing);
    energy = 0.0f;
    // Powers still waiting belong to the tail just cleared; kept, they would raise the fresh
    // energy in the next block.
    pendingPowerCount = 0;
    displayValue = 0.0f;
    // Makes the next process call jump to its kind instead of fading from the one before the
    // reset.
    fade.setUnset();
}

void SpaceModule::settleEnergy() noexcept
{
    float e = energy;
    // Same recursion as in process, oldest power first. Zeroing the count afterwards keeps a power
    // from being taken in twice.
    for (int i = 0; i < pendingPowerCount; ++i)
        e += (pendingPowers[i] - e) * energyCoefficient;
    energy = e;
    pendingPowerCount = 0;
}

void SpaceModule::process (float* left, float* right, int n, const ModuleContext& context,
                           const SoundSettings& settings, float weightStart, float weightEnd)
{
    // Nothing enters in this block, but a tail may still ring, so the energy decides below.
    const bool closing = weightStart <= 0.0f && weightEnd <= 0.0f;
    if (closing)
        settleEnergy();
    if (closing && energy < 1.0e-10f)
    {
        // Clears once on falling asleep; later silent blocks return without touching the buffers.
        if (! asleep)
        {
            resetSpread();
            asleep = true;
        }
        return;
    }
    asleep = false;
    // Zeroing still owed from falling asleep must end before the lines are written or read again.
    clearing.finish();

    const double fs = sampleRate;
    const float v = context.kaputt;
    const int kind = std::clamp (settings.spaceType, 0, 2);
    if (fade.isUnset())
        fade.jumpTo (kind);
    // The fade before and after its update gives the two ends of this block's ramp. The step is
    // the block's share of 80 ms: 32 samples at 48 kHz give 32 / 3840, about 0.0083.
    const KindFade startFade = fade;
    fade.update (kind, static_cast<float> (n / (0.08 * fs)));
    bool active[3];
    // A kind runs if it is heard at either end, so one fading in or out is computed for the whole
    // block.
    for (int k = 0; k < 3; ++k)
        active[k] = startFade.weight (k) > 0.0f || fade.weight (k) > 0.0f;

    const float size = settings.spaceSize;
    const float t = decayFromPower (sizePowers (size, [size] { return sizePower (size); }), v);
    const double seconds = context.seconds;
    if (active[0])
        tanks[0].update (t, 0.15f + 1.5f * v, 2.0f * v, seconds, n, 0.0f);
    if (active[1])
        tanks[1].update (t, 0.4f + 2.0f * v, 3.0f * v, seconds, n, 0.8f);
    if (active[2])
        tanks[2].update (t, 0.5f + 2.5f * v, 5.0f * v, seconds, n, 0.8f);

    const float mix = settings.spaceMix;
    const bool early = active[0] || active[1];
    constexpr int maxBlock = ReverbTank::maxBlock;
    float input[maxBlock], plateInput[maxBlock], earlyOut[2][2][maxBlock];
    // The early line takes the whole block before its taps are read when no tap reaches back
    // onto the block's own writes; the taps are then one run of the line each.
    const bool earlyAtOnce = earlyLine.getSize() - longestEarlyTap >= n;
    // What enters, as a row four samples at a time, then both input filters over it as the two
    // lanes of one pair, and the last sub-block's powers into the energy beside them: so that
    // each recursion's waits are filled by the others'. An idle plate keeps its filter's state
    // as it was.
    float entering[maxBlock];
    for (int i = 0; i < n; ++i)
        entering[i] = weightAt (weightStart, weightEnd, i, n) * 0.5f * (left[i] + right[i]);
    {
        OnePolePair trackers (lowTracker, plateLowTracker);
        const auto track = [&] (int i) {
            const __m128 high = trackers.highPass (_mm_set1_ps (entering[i]));
            input[i] = _mm_cvtss_f32 (high);
            plateInput[i] = _mm_cvtss_f32 (_mm_shuffle_ps (high, high, 1));
        };
        // The old powers must be consumed here, before the output loop overwrites pendingPowers.
        float e = energy;
        const auto settle = [&] (int i) { e += (pendingPowers[i] - e) * energyCoefficient; };
        // Block sizes may differ between calls: with n = 5 and 32 powers waiting, 5 steps run
        // paired and the other 27 in the last loop.
        const int both = std::min (n, pendingPowerCount);
        for (int i = 0; i < both; ++i)
        {
            track (i);
            settle (i);
        }
        for (int i = both; i < n; ++i)
            track (i);
        for (int i = both; i < pendingPowerCount; ++i)
            settle (i);
        energy = e;
        pendingPowerCount = 0;
        OnePole plateState = plateLowTracker;
        trackers.storeTo (lowTracker, plateState);
        if (active[2])
            plateLowTracker = plateState;
    }
    if (early && ! earlyAtOnce)
    {
        for (int i = 0; i < n; ++i)
        {
            earlyLine.write (input[i]);
            for (int k = 0; k < 2; ++k)
            {
                if (! active[k])
                    continue;
                for (int side = 0; side < 2; ++side)
                {
                    float sum = 0.0f;
                    // The sample's own write has already moved the index on, hence the + 1: a tap
                    // of 33 reads the input of 33 samples ago.
                    for (int tap = 0; tap < 4; ++tap)
                        sum += earlyWeights[tap] * earlyLine.read (earlyTaps[k][side][tap] + 1);
                    earlyOut[k][side][i] = sum;
                }
            }
        }
    }
    if (early && earlyAtOnce)
    {
        earlyLine.writeRun (input, n);
        for (int k = 0; k < 2; ++k)
        {
            if (! active[k])
                continue;
            for (int side = 0; side < 2; ++side)
            {
                // Sample i read the tap as the line stood after its own write: straight from
                // the line where the run does not wrap. The four taps add up in one pass, in the
                // order of the sum sample by sample.
                float copies[4][maxBlock];
                const float* runs[4];
                // All n writes are done, so the run starts tap + n back. With tap 33 and n = 32 it
                // starts at 65, and entry i is the input 33 samples before sample i, as in the
                // loop above.
                for (int tap = 0; tap < 4; ++tap)
                    runs[tap] = runAt (earlyLine, earlyTaps[k][side][tap] + n, n, copies[tap]);
                float* sum = earlyOut[k][side];
                for (int i = 0; i < n; ++i)
                    sum[i] = (((0.0f + earlyWeights[0] * runs[0][i]) + earlyWeights[1] * runs[1][i]) + earlyWeights[2] * runs[2][i])
                             + earlyWeights[3] * runs[3][i];
            }
        }
    }

    float tankLeft[3][maxBlock], tankRight[3][maxBlock];
    for (int k = 0; k < 3; ++k)
        if (active[k])
            tanks[k].processBlock (k == 2 ? plateInput : input, tankLeft[k], tankRight[k], n);

    // The characters' shares add up kind by kind, in the order the sums take them sample by
    // sample, all three in one pass over the block.
    const float invN = 1.0f / static_cast<float> (n);
    float from[3] {}, to[3] {};
    for (int k = 0; k < 2; ++k)
    {
        from[k] = startFade.weight (k);
        to[k] = fade.weight (k);
    }
    from[2] = startFade.z;
    to[2] = fade.z;
    for (int i = 0; i < n; ++i)
    {
        // Runs from 0 to (n - 1) / n, 31/32 for a full block; the end weight itself is the next
        // block's start.
        const float h = static_cast<float> (i) * invN;
        float l = 0.0f, r = 0.0f;
        for (int k = 0; k < 2; ++k)
            if (active[k])
            {
                const float weight = (from[k] + (to[k] - from[k]) * h) * tailGains[k];
                l += (earlyGains[k] * earlyOut[k][0][i] + tankLeft[k][i]) * weight;
                r += (earlyGains[k] * earlyOut[k][1][i] + tankRight[k][i]) * weight;
            }
        if (active[2])
        {
            const float weight = from[2] + (to[2] - from[2]) * h;
            l += 0.33f * weight * tankLeft[2][i];
            r += 0.33f * weight * tankRight[2][i];
        }
        // Measured before mix, so a tail turned down to mix 0 still keeps the module awake.
        pendingPowers[i] = 0.5f * (l * l + r * r);
        left[i] += l * mix;
        right[i] += r * mix;
    }

    pendingPowerCount = n;
    // Uses the energy without this block's powers. Energy 0.01 at mix 0.5 shows 3 * 0.1 * 0.8 =
    // 0.24, and the 0.3 keeps a tail visible at mix 0.
    displayValue = std::clamp (3.0f * std::sqrt (energy) * (mix + 0.3f), 0.0f, 1.0f);
}

} // namespace krvn::dsp
