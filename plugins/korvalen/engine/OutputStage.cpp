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
    const float fastPowerCoefficient = timeCoefficient (0.05, sampleRate);
    const float slowPowerCoefficient = timeCoefficient (1.5, sampleRate);
    const float attackCoefficient = timeCoefficient (0.03, sampleRate);
    const float releaseCoefficient = timeCoefficient (0.3, sampleRate);
    const float recoveryCoefficient = timeCoefficient (0.004, sampleRate);
    const float monoStep = 1.0f / (float) (0.01 * sampleRate);
    const float monoTarget = currentSound.mono ? 1.0f : 0.0f;
    const bool limit = currentSound.outLimit;

    const int decimation = scope.decimation.load (std::memory_order_relaxed);
    for (int i = 0; i < k; ++i)
    {
        const float m = mixSmoother.getNextValue();
        const float gOut = outputGainSmoother.getNextValue();
        const float dl = dryL[(size_t) i], dr = dryR[(size_t) i];

        const float p = (dl * dl + dr * dr) * 0.5f;
        fastInputPower += (p - fastInputPower) * fastPowerCoefficient;

        float l = dl + m * wetL[(size_t) i];
        float r = dr + m * wetR[(size_t) i];

        // The match measures only while there is input, so it holds its gain through silence.
        if (fastInputPower > 1.0e-5f)
        {
            slowInputPower += (p - slowInputPower) * slowPowerCoefficient;
            slowOutputPower += ((l * l + r * r) * 0.5f - slowOutputPower) * slowPowerCoefficient;
        }

        monoAmount += juce::jlimit (-monoStep, monoStep, monoTarget - monoAmount);

        const float g = (matchStart + (matchEnd - matchStart) * (float) i / (float) k) * gOut;
        l *= g;
        r *= g;

        if (monoAmount > 0.0f)
        {
            const float mid = (l + r) * 0.5f;
            l += (mid - l) * monoAmount;
            r += (mid - r) * monoAmount;
        }

        const float s = std::max (std::abs (l), std::abs (r));
        limiterEnvelope += (s - limiterEnvelope) * (s > limiterEnvelope ? attackCoefficient : releaseCoefficient);
        float slowGain = 1.0f, fastTarget = 1.0f;
        if (limit)
        {
            slowGain = limiterEnvelope > limiterCeiling ? limiterCeiling / limiterEnvelope : 1.0f;
            const float s2 = slowGain * s;
            fastTarget = s2 > limiterCeiling ? limiterCeiling / s2 : 1.0f;
        }
        limiterFastGain = std::min (limiterFastGain + (1.0f - limiterFastGain) * recoveryCoefficient, fastTarget);
        smallestGain = std::min (smallestGain, limiterFastGain * slowGain);
        l = slowGain * l * limiterFastGain;
        r = slowGain * r * limiterFastGain;

        left[i] = l;
        right[i] = r;

        if (++scope.decimationCounter >= decimation)
        {
            scope.decimationCounter = 0;
            scope.push ((dl + dr) * 0.5f, l, r);
        }

        peakAccumulators[2] = std::max (peakAccumulators[2], std::abs (l));
        peakAccumulators[3] = std::max (peakAccumulators[3], std::abs (r));
    }
}

void MorphEngine::updateMatch (int k)
{
    matchStart = matchEnd;
    float target = 1.0f;
    if (currentSound.outMatch)
    {
        if (slowInputPower > 1.0e-8f && slowOutputPower > 1.0e-10f)
            target = juce::jlimit (std::pow (10.0f, -0.6f), std::pow (10.0f, 0.6f), std::sqrt (slowInputPower / slowOutputPower));
        else
            target = matchEnd;
    }
    matchEnd += (target - matchEnd) * (1.0f - (float) std::exp (-k / (0.4 * sampleRate)));
}

} // namespace krvn::dsp
