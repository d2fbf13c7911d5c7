/*
 * Mixes the dry and wet signals, levels them and limits the result, then sends it to the outputs,
 * scope and peak meters. runOutputStage measures input and mixed power as it goes; updateMatch
 * turns those two powers into the gain ramp that runOutputStage applies. Filter states are copied
 * to locals for the loop and stored back at its end.
 */
#include "plugins/korvalen/engine/MorphEngine.h"

#include <cmath>

namespace krvn::dsp
{

namespace
{
constexpr float limiterCeiling = 0.966f; // about -0.3 dBFS

float timeCoefficient (double seconds, double sampleRate) { return (float) (1.0 - std::exp (-1.0 / (seconds * sampleRate))); }
} // namespace

void MorphEngine::runOutputStage (float* left, float* right, int k)
{
    const auto c = outputCoefficients (sampleRate, [this] {
        return OutputCoefficients { timeCoefficient (0.05, sampleRate), timeCoefficient (1.5, sampleRate),
                                    timeCoefficient (0.03, sampleRate), timeCoefficient (0.3, sampleRate),
                                    timeCoefficient (0.004, sampleRate), 1.0f / (float) (0.01 * sampleRate) };
    });
    const float monoTarget = currentSound.mono ? 1.0f : 0.0f;
    const bool limit = currentSound.outLimit;

    // The gains first, sample by sample as the smoothers step; the signal path then runs on them.
    std::array<float, maxSubBlock> mixes, gains;
    for (int i = 0; i < k; ++i)
    {
        mixes[(size_t) i] = mixSmoother.getNextValue();
        gains[(size_t) i] = outputGainSmoother.getNextValue();
    }
    // The ramp stops one step short of matchEnd, and updateMatch starts the next one exactly
    // there, so the gain has no jump between blocks.
    const float matchSlope = matchEnd - matchStart;
    for (int i = 0; i < k; ++i)
        gains[(size_t) i] *= matchStart + matchSlope * (float) i / (float) k;

    float fastIn = fastInputPower, slowIn = slowInputPower, slowOut = slowOutputPower;
    float mono = monoAmount, envelope = limiterEnvelope, fastGain = limiterFastGain, smallest = smallestGain;
    float peakL = peakAccumulators[2], peakR = peakAccumulators[3];
    const int decimation = scope.decimation.load (std::memory_order_relaxed);
    for (int i = 0; i < k; ++i)
    {
        const float m = mixes[(size_t) i];
        const float dl = dryL[(size_t) i], dr = dryR[(size_t) i];

        const float p = (dl * dl + dr * dr) * 0.5f;
        fastIn += (p - fastIn) * c.fastPower;

        float l = dl + m * wetL[(size_t) i];
        float r = dr + m * wetR[(size_t) i];

        // The match measures only while there is input, so it holds its gain through silence.
        if (fastIn > 1.0e-5f)
        {
            slowIn += (p - slowIn) * c.slowPower;
            // Measured before the gains are applied, so the match does not chase its own
            // correction.
            slowOut += ((l * l + r * r) * 0.5f - slowOut) * c.slowPower;
        }

        // One step is 1 / (0.01 * sampleRate), so a full switch to or from mono takes 10 ms and
        // does not click.
        mono += juce::jlimit (-c.monoStep, c.monoStep, monoTarget - mono);

        const float g = gains[(size_t) i];
        l *= g;
        r *= g;

        if (mono > 0.0f)
        {
            const float mid = (l + r) * 0.5f;
            l += (mid - l) * mono;
            r += (mid - r) * mono;
        }

        const float s = std::max (std::abs (l), std::abs (r));
        envelope += (s - envelope) * (s > envelope ? c.attack : c.release);
        float slowGain = 1.0f, fastTarget = 1.0f;
        if (limit)
        {
            // The envelope gain acts slowly and the fast gain takes what it leaves. With a sample
            // at 2.0 and the envelope at 1.2, slowGain is 0.805, s2 is 1.61 and fastTarget is 0.6,
            // which brings the sample to 0.966.
            slowGain = envelope > limiterCeiling ? limiterCeiling / envelope : 1.0f;
            const float s2 = slowGain * s;
            fastTarget = s2 > limiterCeiling ? limiterCeiling / s2 : 1.0f;
        }
        // Taking the minimum lets the gain drop within the same sample but climb back only
        // gradually.
        fastGain = std::min (fastGain + (1.0f - fastGain) * c.recovery, fastTarget);
        smallest = std::min (smallest, fastGain * slowGain);
        l = slowGain * l * fastGain;
        r = slowGain * r * fastGain;

        left[i] = l;
        right[i] = r;

        if (++scope.decimationCounter >= decimation)
        {
            scope.decimationCounter = 0;
            scope.push ((dl + dr) * 0.5f, l, r);
        }

        peakL = std::max (peakL, std::abs (l));
        peakR = std::max (peakR, std::abs (r));
    }
    fastInputPower = fastIn;
    slowInputPower = slowIn;
    slowOutputPower = slowOut;
    monoAmount = mono;
    limiterEnvelope = envelope;
    limiterFastGain = fastGain;
    smallestGain = smallest;
    peakAccumulators[2] = peakL;
    peakAccumulators[3] = peakR;
}

void MorphEngine::updateMatch (int k)
{
    matchStart = matchEnd;
    float target = 1.0f;
    if (currentSound.outMatch)
    {
        // Power ratios need a square root to become gains: 0.04 in and 0.01 out give 2. The limits
        // are about 0.25 and 3.98, or 12 dB either way. With too little power to divide by, the
        // gain holds.
        if (slowInputPower > 1.0e-8f && slowOutputPower > 1.0e-10f)
            target = juce::jlimit (std::pow (10.0f, -0.6f), std::pow (10.0f, 0.6f), std::sqrt (slowInputPower / slowOutputPower));
        else
            target = matchEnd;
    }
    const float coefficient = matchCoefficient (k, [&] { return 1.0f - (float) std::exp (-k / (0.4 * sampleRate)); });
    matchEnd += (target - matchEnd) * coefficient;
}

} // namespace krvn::dsp
