#include "plugins/korvalen/engine/TubePreamp.h"

#include "plugins/korvalen/engine/FilterDesign.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace krvn::dsp
{
namespace
{
constexpr float branchA[3] = { 0.05421752f, 0.38308734f, 0.74872094f };
constexpr float branchB[3] = { 0.19679797f, 0.57313639f, 0.91429371f };

inline float allPassChain (float x, float (&state)[3], const float (&k)[3]) noexcept
{
    for (int i = 0; i < 3; ++i)
    {
        const float y = k[i] * x + state[i];
        state[i] = x - k[i] * y;
        x = y;
    }
    return x;
}
} // namespace

float TubePreamp::tanhFromExp (float x) noexcept
{
    const float t = std::exp (-2.0f * std::abs (x));
    const float y = (1.0f - t) / (1.0f + t);
    return x < 0.0f ? -y : y;
}

void TubePreamp::HalfBand::upsample (float x, float& first, float& second) noexcept
{
    first = allPassChain (x, stateA, branchA);
    second = allPassChain (x, stateB, branchB);
}

float TubePreamp::HalfBand::downsample (float first, float second) noexcept
{
    const float out = 0.5f * (allPassChain (first, stateA, branchA) + previousB);
    previousB = allPassChain (second, stateB, branchB);
    return out;
}

void TubePreamp::HalfBand::clear() noexcept
{
    std::fill (std::begin (stateA), std::end (stateA), 0.0f);
    std::fill (std::begin (stateB), std::end (stateB), 0.0f);
    previousB = 0.0f;
}

TubePreamp::Curve TubePreamp::computeCurve (float drive)
{
    const double e = std::clamp (drive, 0.0f, 1.0f);
    const double gi = std::pow (10.0, 14.0 * std::pow (e, 1.3) / 20.0);
    const double go = std::pow (10.0, 4.0 * e / 20.0);
    const double t08 = std::tanh (0.08);
    double ratioProduct = 1.0;
    for (double amplitude : { 0.3, 0.6 })
    {
        double sx = 0.0, sy = 0.0;
        for (int k = 0; k < 64; ++k)
        {
            const double x = amplitude * std::sin ((k + 0.5) * 6.283185307179586 / 64.0);
            const double y = std::tanh (go * (std::tanh (x * gi + 0.08) - t08));
            sx += x * x;
            sy += y * y;
        }
        ratioProduct *= sx / std::max (sy, 1.0e-12);
    }
    return { static_cast<float> (gi), static_cast<float> (go), static_cast<float> (std::pow (ratioProduct, 0.25)) };
}

void TubePreamp::prepare (double sampleRate)
{
    const double fs4 = 4.0 * sampleRate;
    tanhOffset = tanhFromExp (0.08f); // the same function as the stage, so silence stays 0
    makeHighPass (highPass, fs4, 25.0, 0.6);
    lowCoefficient = static_cast<float> (onePoleCoefficient (fs4, 110.0));
    attack = static_cast<float> (timeCoefficient (fs4, 0.01));
    release = static_cast<float> (timeCoefficient (fs4, 0.15));
    reset();
}

void TubePreamp::reset() noexcept
{
    for (auto* hb : { &up1, &up2a, &up2b, &down2a, &down2b, &down1 })
        hb->clear();
    highPass.clear();
    lowState = 0.0f;
    envelope = 0.0f;
}

float TubePreamp::stage (float x, float gi, float go) noexcept
{
    const float a = highPass.process (tanhFromExp (x * gi + 0.08f) - tanhOffset);
    // The stage sags as it works.
    const float k = 1.0f - 0.3f * envelope;
    const float m = k * tanhFromExp (a * go / k);
    const float level = std::abs (m);
    envelope += (level - envelope) * (level > envelope ? attack : release);
    lowState += (m - lowState) * lowCoefficient;
    // The lows clip softer.
    return m - lowState + tanhFromExp (1.6f * lowState) / 1.6f;
}

float TubePreamp::process (float x, float gi, float go) noexcept
{
    float u0, u1, s0, s1, s2, s3;
    up1.upsample (x, u0, u1);
    up2a.upsample (u0, s0, s1);
    up2b.upsample (u1, s2, s3);
    s0 = stage (s0, gi, go);
    s1 = stage (s1, gi, go);
    s2 = stage (s2, gi, go);
    s3 = stage (s3, gi, go);
    const float d0 = down2a.downsample (s0, s1);
    const float d1 = down2b.downsample (s2, s3);
    return down1.downsample (d0, d1);
}

} // namespace krvn::dsp
