/*
 * Runs a four-stage ladder low-pass in two ways that share ladderStep: process takes one filter a
 * sample at a time, while coefficients and Lanes let several filters advance together. For lanes,
 * coefficients and load come first, then a step per sample, then store; until the store a filter's
 * own states are stale. Both ways keep the same cached gain and denominator, so they can follow
 * one another.
 */
#include "plugins/dravik/engine/LadderFilter.h"

#include "plugins/dravik/engine/LaneMaths.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dravik::dsp
{
namespace
{
    inline float feedbackOf (float resonance) noexcept
    {
        return resonance * 4.1f;
    }

    inline float inverseDenominatorOf (float G, float k) noexcept
    {
        const float G2 = G * G;
        return 1.0f / (1.0f + k * (G2 * G * G));
    }

    // One sample of one filter with its states; the same steps for a lone filter and a lane.
    inline float ladderStep (float x, float G, float inverseDenominator, float k, float& s0, float& s1, float& s2,
                             float& s3) noexcept
    {
        const float oneMinusG = 1.0f - G;
        const float G2 = G * G;
        const float G3 = G2 * G;
        const float G4 = G3 * G;
        // Each stage gives G * in + (1 - G) * s, so four in a row fed with x - k * y leave an
        // equation in y alone, solved here. The saturator is left out of it, which makes y a
        // prediction.
        const float y = (G3 * oneMinusG * s0 + G2 * oneMinusG * s1 + G * oneMinusG * s2 + oneMinusG * s3 + G4 * x)
                        * inverseDenominator;

        // At 3 the curve below gives 3 * 36 / 108 = 1; beyond that it would rise again, hence the
        // clamp first.
        float u = std::clamp ((x - k * y) * (1.0f + k / 8.0f), -3.0f, 3.0f);
        u = u * (u * u + 27.0f) / (9.0f * u * u + 27.0f);

        float v = (u - s0) * G;
        float out = v + s0;
        // The state moves by 2 * v, the trapezoidal update, ready for the next sample.
        s0 = out + v;
        v = (out - s1) * G;
        out = v + s1;
        s1 = out + v;
        v = (out - s2) * G;
        out = v + s2;
        s2 = out + v;
        v = (out - s3) * G;
        out = v + s3;
        s3 = out + v;
        return out;
    }
} // namespace

inline float LadderFilter::stageGain (float cutoffHz) const noexcept
{
    // The upper limit keeps the angle below pi / 2, as the tangent needs: at a rate of 48000,
    // 30000 Hz becomes 21600.
    const double fc = std::max (std::min ((double) cutoffHz, 0.45 * sampleRate), 10.0);
    return (float) tangentOverOnePlusTangent (std::numbers::pi * fc / sampleRate);
}

float LadderFilter::process (float x, float cutoffHz, float resonance) noexcept
{
    // A held note's envelope settles, and with it the cutoff: the tangent and the feedback
    // solution's denominator are then reused.
    if (cutoffHz != lastCutoffHz || resonance != lastResonance)
    {
        if (cutoffHz != lastCutoffHz)
        {
            G = stageGain (cutoffHz);
            lastCutoffHz = cutoffHz;
        }
        k = feedbackOf (resonance);
        inverseDenominator = inverseDenominatorOf (G, k);
        lastResonance = resonance;
    }
    return ladderStep (x, G, inverseDenominator, k, s0, s1, s2, s3);
}

void LadderFilter::coefficients (const float* cutoffHz, float resonance, int count, float* gains,
                                 float* inverseDenominators, int stride) noexcept
{
    if (count < 1)
        return;

    bool cutoffMoves = false;
    for (int i = 0; i < count; ++i)
        cutoffMoves |= cutoffHz[i] != lastCutoffHz;

    k = feedbackOf (resonance);
    if (cutoffMoves)
    {
        for (int i = 0; i < count; ++i)
        {
            const float gain = stageGain (cutoffHz[i]);
            gains[i * stride] = gain;
            inverseDenominators[i * stride] = inverseDenominatorOf (gain, k);
        }
        // The last sample's values stay cached, so the next call carries on from them.
        G = gains[(count - 1) * stride];
        lastCutoffHz = cutoffHz[count - 1];
    }
    else
    {
        // The resonance may still have changed, so the denominator is worked out again, once for
        // all samples.
        const float inverse = inverseDenominatorOf (G, k);
        for (int i = 0; i < count; ++i)
        {
            gains[i * stride] = G;
            inverseDenominators[i * stride] = inverse;
        }
    }
    inverseDenominator = inverseDenominators[(count - 1) * stride];
    lastResonance = resonance;
}

void LadderFilter::Lanes::load (int lane, const LadderFilter& filter) noexcept
{
    s0[lane] = filter.s0;
    s1[lane] = filter.s1;
    s2[lane] = filter.s2;
    s3[lane] = filter.s3;
}

void LadderFilter::Lanes::store (int lane, LadderFilter& filter) const noexcept
{
    filter.s0 = s0[lane];
    filter.s1 = s1[lane];
    filter.s2 = s2[lane];
    filter.s3 = s3[lane];
}

void LadderFilter::Lanes::step (const float* x, const float* gains, const float* inverseDenominators, float resonance,
                                float* out) noexcept
{
    // Must be the resonance given to coefficients, as the inverse denominators already contain it.
    const float k = feedbackOf (resonance);
    for (int lane = 0; lane < count; ++lane)
        out[lane] = ladderStep (x[lane], gains[lane], inverseDenominators[lane], k, s0[lane], s1[lane], s2[lane], s3[lane]);
}
} // namespace dravik::dsp
