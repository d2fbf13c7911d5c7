/*
 * Stereo plate-style reverb with an optional octave-up shimmer. The input is summed to mono,
 * pre-delayed, low-passed and smeared by four all-passes, then feeds two tank halves that feed
 * each other in a loop. The outputs are signed sums of taps inside that loop, and their
 * pitch-shifted mix returns to the pre-delay on the next sample. prepare must size the delay lines
 * before process yields sound; it also restores the default decay and pre-delay, so custom
 * settings have to be applied after it.
 */
#include "plugins/quenbry/engine/Halo.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qnby::dsp
{
// Converts a delay given at referenceRate to the current rate, so the delay times stay the same:
// at twice that rate, 142 becomes 284. The floor of 1 prevents a zero delay.
int Halo::scaled (int n) const
{
    return std::max (1, (int) std::lround (n * sampleRate / referenceRate));
}

void Halo::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;

    diffuserDelays = { scaled (142), scaled (107), scaled (379), scaled (277) };
    leftModulatedBase = scaled (672);
    rightModulatedBase = scaled (908);
    leftAllPassDelay = scaled (1800);
    rightAllPassDelay = scaled (2656);
    excursion = scaled (16);
    tankDelays = { scaled (4453), scaled (3720), scaled (4217), scaled (3163) };

    // assign can allocate, whereas reset only refills the existing buffers.
    auto size = [this] (int line, int samples) { lines[(size_t) line].buffer.assign ((size_t) samples, 0.0f); };
    size (preDelayLine, (int) (0.2 * sampleRate) + 2);
    for (int i = 0; i < 4; ++i)
        size (diffuser1 + i, diffuserDelays[(size_t) i] + 1);
    // The extra samples leave room for a fractional read at the full modulation excursion.
    size (leftModulated, leftModulatedBase + excursion + 3);
    size (rightModulated, rightModulatedBase + excursion + 3);
    size (leftAllPass, leftAllPassDelay + 1);
    size (rightAllPass, rightAllPassDelay + 1);
    size (leftDelay1, tankDelays[0] + 1);
    size (leftDelay2, tankDelays[1] + 1);
    size (rightDelay1, tankDelays[2] + 1);
    size (rightDelay2, tankDelays[3] + 1);
    size (shimmerLine, (int) (0.04 * sampleRate) + 4);
    for (size_t i = 0; i < outputTaps.size(); ++i)
    {
        const auto [line, n] = outputTaps[i];
        outputTapDelays[i] = std::clamp ((int) std::lround (n * sampleRate / referenceRate), 1, getLineSize (line) - 1);
    }

    lfoIncrement = 2.0 * std::numbers::pi * 0.9 / sampleRate;
    shimmerIncrement = 1.0 / (getLineSize (shimmerLine) - 3);
    // An impossible value defeats the early return in setDecay, whose envelope coefficient must be
    // recomputed for the new sample rate.
    decayTime = -1.0f;
    setDecay (4.0f);
    preDelay = std::clamp ((std::int32_t) std::lround (0.02 * sampleRate), 1, getPreDelayLineSize() - 2);
    reset();
}

void Halo::setDecay (float seconds)
{
    const float t = std::clamp (seconds, 0.3f, 30.0f);
    if (t == decayTime)
        return;
    decayTime = t;
    // 4 s gives about 0.73 and 30 s about 0.96. The tank applies this factor twice per half, so
    // four times per trip round the loop.
    decay = std::min ((float) std::pow (10.0, -0.537 / t), 0.97f);
    decayDiffusion2 = std::clamp (decay + 0.15f, 0.25f, 0.5f);
    envelopeDecay = (float) std::exp (-3.0 / (sampleRate * t));
}

void Halo::setPreDelay (float seconds)
{
    // The outer max keeps the clamp bounds in order even when the line is too short.
    const int limit = std::max (1, getPreDelayLineSize() - 2);
    preDelay = std::clamp ((std::int32_t) std::lround (seconds * sampleRate), 1, limit);
}

void Halo::reset()
{
    for (auto& line : lines)
    {
        std::fill (line.buffer.begin(), line.buffer.end(), 0.0f);
        line.position = 0;
    }
    bandwidthState = leftDamping = rightDamping = 0.0f;
    leftTankOut = rightTankOut = shimmerFeedback = 0.0f;
    envelope = 0.0f;
    lfoPhase1 = lfoPhase2 = shimmerPhase = 0.0;
}

float Halo::allPass (Line& line, float x, int delay, float g)
{
    const float delayed = line.back (delay);
    const float w = x + g * delayed;
    line.write (w);
    return delayed - g * w;
}

// Order matters: process picks each sign by index, with the first seven entries forming the left
// output and the rest the right. Each side takes four taps from the opposite tank half and three
// from its own.
const std::array<Halo::OutputTap, Halo::numOutputTaps> Halo::outputTaps { {
    { rightDelay1, 266 }, { rightDelay1, 2974 }, { rightAllPass, 1913 }, { rightDelay2, 1996 },
    { leftDelay1, 1990 }, { leftAllPass, 187 }, { leftDelay2, 1066 },
    { leftDelay1, 353 }, { leftDelay1, 3627 }, { leftAllPass, 1228 }, { leftDelay2, 2673 },
    { rightDelay1, 2111 }, { rightAllPass, 335 }, { rightDelay2, 121 } } };

StereoSample Halo::process (float inLeft, float inRight)
{
    if (lines[preDelayLine].buffer.empty())
        return {};

    // Peak follower with instant attack and a release tied to the decay time; it later sets the
    // shimmer ceiling.
    envelope = std::max ({ envelope * envelopeDecay, std::abs (inLeft), std::abs (inRight) });

    auto& pre = lines[preDelayLine];
    pre.write ((inLeft + inRight) * 0.5f + shimmerFeedback);
    bandwidthState += 0.8f * (pre.back (preDelay) - bandwidthState);

    static constexpr std::array<float, 4> diffuserGains { 0.75f, 0.75f, 0.625f, 0.625f };
    float d = bandwidthState;
    for (int i = 0; i < 4; ++i)
        d = allPass (lines[(size_t) (diffuser1 + i)], d, diffuserDelays[(size_t) i], diffuserGains[(size_t) i]);

    constexpr double twoPi = 2.0 * std::numbers::pi;
    lfoPhase1 += lfoIncrement;
    if (lfoPhase1 >= twoPi)
        lfoPhase1 -= twoPi;
    // The 1.23 ratio keeps the two modulators drifting apart, so the tank halves do not sweep in
    // step.
    lfoPhase2 += 1.23 * lfoIncrement;
    if (lfoPhase2 >= twoPi)
        lfoPhase2 -= twoPi;
    const double leftModDelay = leftModulatedBase + (0.5 + 0.5 * std::sin (lfoPhase1)) * excursion;
    const double rightModDelay = rightModulatedBase + (0.5 + 0.5 * std::cos (lfoPhase2)) * excursion;

    auto tank = [this, d] (float crossInput, int modLine, double modDelay, int delay1Line, int delay1,
                           float& dampingState, int allPassLine, int allPassDelay, int delay2Line, int delay2)
    {
        auto& modulated = lines[(size_t) modLine];
        const float modTap = modulated.backFractional (modDelay);
        // Another all-pass, with signs opposite to allPass and a delay that moves between its base
        // and base plus excursion.
        const float w = d + crossInput - 0.7f * modTap;
        modulated.write (w);
        const float y = modTap + 0.7f * w;

        auto& line1 = lines[(size_t) delay1Line];
        line1.write (y);
        const float x = line1.back (delay1);
        dampingState += 0.85f * (x - dampingState);

        const float diffused = allPass (lines[(size_t) allPassLine], decay * dampingState, allPassDelay, decayDiffusion2);
        auto& line2 = lines[(size_t) delay2Line];
        line2.write (diffused);
        return line2.back (delay2) * decay;
    };

    // The left half uses the right output from the previous sample, while the right half uses the
    // left output just computed. Swapping the calls changes the loop timing.
    leftTankOut = tank (rightTankOut, leftModulated, leftModDelay, leftDelay1, tankDelays[0], leftDamping,
                        leftAllPass, leftAllPassDelay, leftDelay2, tankDelays[1]);
    rightTankOut = tank (leftTankOut, rightModulated, rightModDelay, rightDelay1, tankDelays[2], rightDamping,
                         rightAllPass, rightAllPassDelay, rightDelay2, tankDelays[3]);

    const float outLeft = 0.6f * (tap (0) + tap (1) - tap (2) + tap (3) - tap (4) - tap (5) - tap (6));
    const float outRight = 0.6f * (tap (7) + tap (8) - tap (9) + tap (10) - tap (11) - tap (12) - tap (13));

    auto& shimmer = lines[shimmerLine];
    // Written even with shimmer off, so the line holds current audio when it is turned on.
    shimmer.write ((outLeft + outRight) * 0.5f);
    shimmerFeedback = 0.0f;
    if (shimmerAmount > 0.0f)
    {
        // The read delay shrinks by one sample per sample, so the read point moves at double speed
        // and sounds an octave higher.
        shimmerPhase += shimmerIncrement;
        if (shimmerPhase >= 1.0)
            shimmerPhase -= 1.0;
        const double span = getLineSize (shimmerLine) - 3;
        float sum = 0.0f;
        // Two heads half a cycle apart have sine-squared weights that sum to one, and each is
        // silent when its delay jumps back to the maximum.
        for (double phi : { shimmerPhase, std::fmod (shimmerPhase + 0.5, 1.0) })
        {
            const auto window = (float) std::sin (std::numbers::pi * phi);
            sum += shimmer.backFractional ((1.0 - phi) * span + 1.0) * window * window;
        }
        const float reference = 0.3f * envelope;
        // tanh keeps the feedback below 0.3 of the input envelope, so it fades once the input
        // stops. Long decays also lower the drive: a decay of 0.96 scales it by 0.16. The
        // threshold avoids dividing by a near-zero reference.
        if (reference > 1.0e-6f)
            shimmerFeedback = std::tanh (std::min (1.0f, 4.0f * (1.0f - decay)) * shimmerAmount * 0.8f * sum / reference)
                              * reference;
    }
    return { outLeft, outRight };
}
} // namespace qnby::dsp
