#include "plugins/dravik/engine/LadderFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dravik::dsp
{
float LadderFilter::process (float x, float cutoffHz, float resonance) noexcept
{
    // A held note's envelope settles, and with it the cutoff: the tangent and the feedback
    // solution's denominator are then reused.
    if (cutoffHz != lastCutoffHz || resonance != lastResonance)
    {
        if (cutoffHz != lastCutoffHz)
        {
            const double fc = std::max (std::min ((double) cutoffHz, 0.45 * sampleRate), 10.0);
            const double g = std::tan (std::numbers::pi * fc / sampleRate);
            G = (float) (g / (1.0 + g));
            lastCutoffHz = cutoffHz;
        }
        const float G2 = G * G;
        k = resonance * 4.1f;
        inverseDenominator = 1.0f / (1.0f + k * (G2 * G * G));
        lastResonance = resonance;
    }

    const float oneMinusG = 1.0f - G;
    const float G2 = G * G;
    const float G3 = G2 * G;
    const float G4 = G3 * G;
    const float y = (G3 * oneMinusG * s0 + G2 * oneMinusG * s1 + G * oneMinusG * s2 + oneMinusG * s3 + G4 * x)
                    * inverseDenominator;

    float u = std::clamp ((x - k * y) * (1.0f + k / 8.0f), -3.0f, 3.0f);
    u = u * (u * u + 27.0f) / (9.0f * u * u + 27.0f);

    float v = (u - s0) * G;
    float out = v + s0;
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
} // namespace dravik::dsp
