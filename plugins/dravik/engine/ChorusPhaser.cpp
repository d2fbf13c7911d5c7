#include "plugins/dravik/engine/ChorusPhaser.h"

#include <cmath>
#include <numbers>

namespace dravik::dsp
{
void ChorusPhaser::reset() noexcept
{
    for (auto& chain : chains)
        for (auto& stage : chain)
            stage = {};
}

void ChorusPhaser::process (float x, double rate, float& left, float& right) noexcept
{
    slowPhase += 0.62 * rate / sampleRate;
    if (slowPhase >= 1.0)
        slowPhase -= 1.0;
    fastPhase += 6.1 * rate / sampleRate;
    if (fastPhase >= 1.0)
        fastPhase -= 1.0;

    // The chains sit a third of a cycle apart: their sines follow from one sine and cosine per
    // LFO by the angle-sum rule, sin (a + 2 pi i / 3) = sin a cos (2 pi i / 3) + cos a sin (2 pi i / 3).
    constexpr double twoPi = 2.0 * std::numbers::pi;
    constexpr double cosThird = -0.5;
    constexpr double sinThird = 0.86602540378443864676;
    const double slowSin = std::sin (twoPi * slowPhase), slowCos = std::cos (twoPi * slowPhase);
    const double fastSin = std::sin (twoPi * fastPhase), fastCos = std::cos (twoPi * fastPhase);
    const double slow[3] = { slowSin, slowSin * cosThird + slowCos * sinThird, slowSin * cosThird - slowCos * sinThird };
    const double fast[3] = { fastSin, fastSin * cosThird + fastCos * sinThird, fastSin * cosThird - fastCos * sinThird };

    float outputs[3];
    for (int i = 0; i < 3; ++i)
    {
        const double m = 0.55 * slow[i] + 0.075 * fast[i];
        const double fc = 700.0 * std::exp2 (m);
        const double t = std::tan (std::numbers::pi * fc / sampleRate);
        const float a = (float) ((t - 1.0) / (t + 1.0));

        float in = x;
        for (auto& stage : chains[(size_t) i])
        {
            const float y = a * in + stage.previousInput - a * stage.previousOutput;
            stage.previousInput = in;
            stage.previousOutput = y;
            in = y;
        }
        outputs[i] = in;
    }

    left = outputs[0] * 0.62f + outputs[2] * 0.42f + x * 0.12f;
    right = outputs[1] * 0.62f + outputs[2] * 0.42f + x * 0.12f;
}
} // namespace dravik::dsp
