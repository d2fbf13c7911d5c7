/*
 * Sweeps three all-pass chains with two sines and mixes them into a stereo pair. beginChunk first
 * fills a table with one set of coefficients per sample; process then has to run once for each
 * sample, in order, because every call moves the filter states on. The sample rate from prepare
 * must be in place before the first chunk.
 */
#include "plugins/dravik/engine/ChorusPhaser.h"

#include "plugins/dravik/engine/LaneMaths.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <numbers>

namespace dravik::dsp
{
void ChorusPhaser::reset() noexcept
{
    for (auto& stage : previousInputs)
        stage.fill (0.0f);
    for (auto& stage : previousOutputs)
        stage.fill (0.0f);
}

void ChorusPhaser::beginChunk (int count, double rate) noexcept
{
    constexpr double twoPi = 2.0 * std::numbers::pi;
    // Cycles per sample: 0.62 Hz and 6.1 Hz at a rate of 1.
    const double slowIncrement = 0.62 * rate / sampleRate;
    const double fastIncrement = 6.1 * rate / sampleRate;
    // The tables are rebuilt only when the rate changes; prepare sets stepRate to -1 so that a new
    // sample rate forces it too. Entry k - 1 holds k steps, as a phase advances before its sample
    // uses it.
    if (rate != stepRate)
    {
        for (int k = 1; k <= maxChunk; ++k)
        {
            slowStepSin[(size_t) k - 1] = std::sin (twoPi * slowIncrement * k);
            slowStepCos[(size_t) k - 1] = std::cos (twoPi * slowIncrement * k);
            fastStepSin[(size_t) k - 1] = std::sin (twoPi * fastIncrement * k);
            fastStepCos[(size_t) k - 1] = std::cos (twoPi * fastIncrement * k);
        }
        stepRate = rate;
    }

    // Each sample's sine follows from the chunk's first by the angle-sum rule, so no error
    // builds up from sample to sample; the chains sit a third of a cycle apart by the same rule,
    // sin (a + 2 pi i / 3) = sin a cos (2 pi i / 3) + cos a sin (2 pi i / 3).
    constexpr double cosThird = -0.5;
    constexpr double sinThird = 0.86602540378443864676;
    // Taken before the loop moves the phases, because the table steps count from the chunk's
    // start.
    const double slowSin0 = std::sin (twoPi * slowPhase), slowCos0 = std::cos (twoPi * slowPhase);
    const double fastSin0 = std::sin (twoPi * fastPhase), fastCos0 = std::cos (twoPi * fastPhase);
    std::array<std::array<double, lanes>, maxChunk> sweeps;
    for (int n = 0; n < count; ++n)
    {
        slowPhase += slowIncrement;
        if (slowPhase >= 1.0)
            slowPhase -= 1.0;
        fastPhase += fastIncrement;
        if (fastPhase >= 1.0)
            fastPhase -= 1.0;

        const double slowSin = slowSin0 * slowStepCos[(size_t) n] + slowCos0 * slowStepSin[(size_t) n];
        const double slowCos = slowCos0 * slowStepCos[(size_t) n] - slowSin0 * slowStepSin[(size_t) n];
        const double fastSin = fastSin0 * fastStepCos[(size_t) n] + fastCos0 * fastStepSin[(size_t) n];
        const double fastCos = fastCos0 * fastStepCos[(size_t) n] - fastSin0 * fastStepSin[(size_t) n];
        // For the third chain the sine of 4 pi / 3 is negative, hence the minus sign.
        const double slow[3] = { slowSin, slowSin * cosThird + slowCos * sinThird, slowSin * cosThird - slowCos * sinThird };
        const double fast[3] = { fastSin, fastSin * cosThird + fastCos * sinThird, fastSin * cosThird - fastCos * sinThird };
        auto& sweep = sweeps[(size_t) n];
        // The sweep is an exponent of two, at most 0.55 + 0.075 = 0.625 either way, which moves
        // 700 Hz between about 454 and 1080 Hz.
        for (int i = 0; i < 3; ++i)
            sweep[(size_t) i] = 0.55 * slow[i] + 0.075 * fast[i];
        sweep[3] = 0.0;
    }

    for (int n = 0; n < count; ++n)
    {
        for (int i = 0; i < lanes; ++i)
        {
            const double fc = 700.0 * twoToThe (sweeps[(size_t) n][(size_t) i]);
            const double t = tangent (std::numbers::pi * fc / sampleRate);
            // The first-order all-pass coefficient: at 44100 Hz, a corner of 700 Hz gives t of
            // about 0.05 and a coefficient near -0.905.
            coefficients[(size_t) n][(size_t) i] = (float) ((t - 1.0) / (t + 1.0));
        }
    }
}

void ChorusPhaser::process (float x, int n, float& left, float& right) noexcept
{
    // The three chains step side by side, one lane each.
    using Lanes = juce::dsp::SIMDRegister<float>;
    static_assert (Lanes::size() == lanes);
    const Lanes a = Lanes::fromRawArray (coefficients[(size_t) n].data());
    // The register load needs 16-byte alignment. The fourth lane gets silence, so it stays at zero
    // after a reset.
    alignas (16) PerLane input { x, x, x, 0.0f };
    Lanes in = Lanes::fromRawArray (input.data());
    for (size_t stage = 0; stage < previousInputs.size(); ++stage)
    {
        // Each stage computes y = a * in + previous in - a * previous y, so both states must be
        // read before they are overwritten; y then feeds the next stage.
        const Lanes y = a * in + Lanes::fromRawArray (previousInputs[stage].data()) - a * Lanes::fromRawArray (previousOutputs[stage].data());
        in.copyToRawArray (previousInputs[stage].data());
        y.copyToRawArray (previousOutputs[stage].data());
        in = y;
    }

    alignas (16) PerLane outputs;
    in.copyToRawArray (outputs.data());
    // Chain 0 goes left and chain 1 right; chain 2 and a little of the dry input go equally to
    // both.
    left = outputs[0] * 0.62f + outputs[2] * 0.42f + x * 0.12f;
    right = outputs[1] * 0.62f + outputs[2] * 0.42f + x * 0.12f;
}
} // namespace dravik::dsp
