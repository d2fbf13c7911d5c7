#include "plugins/dravik/engine/LadderFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dravik::dsp
{
float LadderFilter::process (float x, float cutoffHz, float resonance) noexcept
{
    const double fc = std::max (std::min ((double) cutoffHz, 0.45 * sampleRate), 10.0);
    const double g = std::tan (std::numbers::pi * fc / sampleRate);
    const float G = (float) (g / (1.0 + g));
    const float k = resonance * 4.1f;

    const float oneMinusG = 1.0f - G;
    const float G2 = G * G;
    const float G3 = G2 * G;
    const float G4 = G3 * G;
    const float y = (G3 * oneMinusG * s0 + G2 * oneMinusG * s1 + G * oneMinusG * s2 + oneMinusG * s3 + G4 * x)
                    / (1.0f + k * G4);

    float u = std::clamp ((x - k * y) * (1.0f + k / 8.0f), -3.0f, 3.0f);
    u = u * (u * u + 27.0f) / (9.0f * u * u + 27.0f);

    float in = u;
    for (float* s : { &s0, &s1, &s2, &s3 })
    {
        const float v = (in - *s) * G;
        const float out = v + *s;
        *s = out + v;
        in = out;
    }
    return in;
}
} // namespace dravik::dsp
