/*
 * Sums three effect chains into one shared output stage, so that an outgoing chain can ring on
 * under its successor. A host block is cut into pieces of at most 32 samples; a piece passes
 * through the engines, then a DC blocker, a gain that pulls the output's power towards the
 * input's, and a peak limiter. Filter memories, power averages and gains carry over between pieces
 * and blocks. prepare has to come first: until then the power, match and release coefficients are
 * 0 and those stages stand still.
 */
#include "shared/effects/RackEngineSet.h"

#include "shared/effects/EffectDsp.h"

#include <algorithm>
#include <cmath>

namespace brnx
{

void RackEngineSet::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    for (auto& engine : engines)
        engine.prepare (sampleRate);

    // Pole of the DC blocker for a corner near 10 Hz: about 0.9987 at 48 kHz.
    dcCoefficient = (float) (1.0 - dsp::twoPi * 10.0 / sampleRate);
    // Time constants of 1.2 s for the power averages, 0.4 s for the match gain and 0.08 s for the
    // limiter's recovery; after one of them about 63 % of a step is covered.
    powerCoefficient = (float) (1.0 - std::exp (-1.0 / (1.2 * sampleRate)));
    matchCoefficient = (float) (1.0 - std::exp (-1.0 / (0.4 * sampleRate)));
    releaseCoefficient = (float) (1.0 - std::exp (-1.0 / (0.08 * sampleRate)));
    resetOutputStage();
}

void RackEngineSet::resetOutputStage()
{
    dcInL = dcInR = dcOutL = dcOutR = 0.0f;
    inputPower = outputPower = 0.0f;
    matchGain = matchTarget = limiterGain = 1.0f;
    outputLevel = 0.0f;
}

void RackEngineSet::setEnginesNow (const ChainSpec& chainSpec)
{
    for (auto& engine : engines)
        engine.stop();
    engines[0].load (chainSpec, 0.0f);
}

void RackEngineSet::crossFadeTo (const ChainSpec& chainSpec, float fadeSeconds, float tailSeconds)
{
    int old = -1;
    for (int i = 0; i < 3; ++i)
    {
        if (engines[i].getState() == RackEngine::active)
            old = i;
        else if (engines[i].getState() == RackEngine::releasing)
            engines[i].fadeOut(); // cut short so that an engine is normally free
    }

    int next = -1;
    for (int i = 0; i < 3 && next < 0; ++i)
        if (engines[i].getState() == RackEngine::idle)
            next = i;
    // With no engine idle, one is cut off, but not the active one: engine 1 if old is 0, otherwise
    // engine 0.
    if (next < 0)
    {
        next = old == 0 ? 1 : 0;
        engines[next].stop();
    }

    if (old >= 0)
        engines[old].release ((int) (tailSeconds * sampleRate), fadeSeconds);

    engines[next].load (chainSpec, fadeSeconds);
}

void RackEngineSet::updateValues (const ChainSpec& chainSpec, float glideSeconds)
{
    // The floor of 3 ms keeps a glide of 0 from dividing by zero. A glide of 0.3 s at 48 kHz has a
    // time constant of 4800 samples, so a step covers 1 - exp(-32 / 4800), about 0.0066.
    const float coefficient = (float) (1.0 - std::exp (-32.0 / (std::max (glideSeconds / 3.0f, 0.003f) * sampleRate)));
    for (auto& engine : engines)
        if (engine.getState() == RackEngine::active)
            engine.updateValues (chainSpec, coefficient);
}

void RackEngineSet::processEngines (const float* inL, const float* inR, float* outL, float* outR,
                                    int numSamples, double bpm, double ppqPosition, bool playing)
{
    const double samplesPerBeat = sampleRate * 60.0 / dsp::clampedBpm (bpm);
    // Starts again at 1 with each block, so the getter reports the deepest limiting of the latest
    // block.
    minLimiterGain = 1.0f;
    double sumOfSquares = 0.0;

    TransportInfo transport;
    transport.sampleRate = sampleRate;
    transport.bpm = bpm;
    transport.isPlaying = playing && ppqPosition >= 0.0;

    for (int offset = 0; offset < numSamples; offset += 32)
    {
        const int n = std::min (32, numSamples - offset);
        transport.ppqPosition = ppqPosition + offset / samplesPerBeat;

        float copyL[32], copyR[32], sumL[32] = {}, sumR[32] = {};
        std::copy (inL + offset, inL + offset + n, copyL);
        std::copy (inR + offset, inR + offset + n, copyR);

        for (auto& engine : engines)
            engine.processChain (copyL, copyR, sumL, sumR, n, transport);

        for (int s = 0; s < n; ++s)
        {
            // The unfiltered sum has to be saved in dcInL and dcInR before sumL and sumR are
            // overwritten with the result.
            const float yL = sumL[s] - dcInL + dcCoefficient * dcOutL;
            const float yR = sumR[s] - dcInR + dcCoefficient * dcOutR;
            dcInL = sumL[s];
            dcInR = sumR[s];
            dcOutL = sumL[s] = yL;
            dcOutR = sumR[s] = yR;
            inputPower += ((copyL[s] * copyL[s] + copyR[s] * copyR[s]) * 0.5f - inputPower) * powerCoefficient;
            outputPower += ((yL * yL + yR * yR) * 0.5f - outputPower) * powerCoefficient;
        }

        // Below this input power the target holds, so a tail ringing over silence is not turned
        // down. Powers of 0.04 in and 0.01 out give a target of 2.
        if (inputPower > 1e-6f)
            matchTarget = std::clamp (std::sqrt (inputPower / (outputPower + 1e-12f)), 0.063f, 4.0f);

        for (int s = 0; s < n; ++s)
        {
            matchGain += (matchTarget - matchGain) * matchCoefficient;
            const float l = sumL[s] * matchGain;
            const float r = sumR[s] * matchGain;
            const float peak = std::max (std::abs (l), std::abs (r));
            // Attack is immediate: a peak of 1.888 sets the gain to 0.5 within the same sample.
            // Recovery raises the gain after this test, so a sample can land slightly above the
            // ceiling; the clamp below catches it.
            if (peak * limiterGain > limiterCeiling)
                limiterGain = limiterCeiling / peak;
            else
                limiterGain += (1.0f - limiterGain) * releaseCoefficient;
            minLimiterGain = std::min (minLimiterGain, limiterGain);

            float left = l * limiterGain;
            float right = r * limiterGain;
            // A NaN or infinity would otherwise stay in the recursive DC and power memories and
            // spoil the samples after it.
            if (! std::isfinite (left) || ! std::isfinite (right))
            {
                // The stage starts over; the engines keep running.
                resetOutputStage();
                left = right = 0.0f;
            }
            else
            {
                left = std::clamp (left, -limiterCeiling, limiterCeiling);
                right = std::clamp (right, -limiterCeiling, limiterCeiling);
            }
            sumOfSquares += (left * left + right * right) * 0.5;
            outL[offset + s] = left;
            outR[offset + s] = right;
        }
    }

    // An empty block counts as silence and lowers the level by 30 %. The smoothing goes by block,
    // so its speed depends on the block size.
    const float rms = (float) std::sqrt (sumOfSquares / std::max (numSamples, 1));
    outputLevel += (rms - outputLevel) * 0.3f;
}

} // namespace brnx
