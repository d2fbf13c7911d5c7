#include "shared/effects/ShimmerFx.h"

#include "shared/effects/EffectDsp.h"
#include "shared/tape/TapeMath.h"

namespace brnx
{

void ShimmerFx::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    for (auto& line : lines)
        line.resize (sampleRate, 90.0f);
    reverb.setParameters (RoomReverb::Parameters());
    reverb.setSampleRate (sampleRate);
    reset();
}

void ShimmerFx::reset()
{
    for (auto& line : lines)
        line.clear();
    reverb.reset();
    std::fill (std::begin (feedbackL), std::end (feedbackL), 0.0f);
    std::fill (std::begin (feedbackR), std::end (feedbackR), 0.0f);
}

void ShimmerFx::process (float* left, float* right, int numSamples, const float* values,
                         const float*, int variant, const TransportInfo&)
{
    // The engine never gives more than maxBlock; a longer call is taken in pieces rather than
    // reading past the feedback arrays.
    for (int offset = 0; offset < numSamples; offset += maxBlock)
        processBlock (left + offset, right + offset, std::min (maxBlock, numSamples - offset), values, variant);
}

void ShimmerFx::processBlock (float* left, float* right, int n, const float* values, int variant)
{
    const float size = values[0];
    const float shimmer = values[1];
    const float wet = values[2];

    RoomReverb::Parameters parameters;
    parameters.roomSize = size;
    parameters.damping = values[3];
    parameters.wetLevel = 1.0f / 3.0f;
    parameters.dryLevel = 0.0f;
    parameters.width = 1.0f;
    parameters.freezeMode = 0.0f;
    reverb.setParameters (parameters);

    const float ratio = variant == 1 ? std::exp2 (7.0f / 12.0f) : 2.0f;
    const float window = (float) (0.05 * sampleRate);

    // Four samples at a time through the house tanh's lanes, each lane the scalar result.
    alignas (16) float rL[maxBlock], rR[maxBlock];
    for (int i = 0; i < n; i += 4)
    {
        tape_math::Float4 xL {}, xR {};
        const int lanes = std::min (4, n - i);
        for (int k = 0; k < lanes; ++k)
        {
            xL[k] = shimmer * feedbackL[i + k] + left[i + k];
            xR[k] = shimmer * feedbackR[i + k] + right[i + k];
        }
        const auto yL = tape_math::tanh (xL);
        const auto yR = tape_math::tanh (xR);
        for (int k = 0; k < lanes; ++k)
        {
            rL[i + k] = yL[k];
            rR[i + k] = yR[k];
        }
    }

    reverb.processStereo (rL, rR, n);

    const float dry = 1.0f - 0.5f * wet;
    // Both channels' lines are cleared together and swept alike, so they share one plan.
    lines[0].planRun (n, ratio, window);
    lines[1].followPlan (lines[0], n);
    for (int i = 0; i < n; ++i)
    {
        feedbackL[i] = lines[0].processPlanned (0.1f * rL[i], i);
        feedbackR[i] = lines[1].processPlanned (0.1f * rR[i], i);
        left[i] = 1.2f * wet * rL[i] + dry * left[i];
        right[i] = 1.2f * wet * rR[i] + dry * right[i];
    }
}

} // namespace brnx
