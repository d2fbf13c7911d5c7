#pragma once

#include "shared/tape/TapeMath.h"
#include "shared/tape/TapeRandom.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// The deck's modulation oscillator: a left and a right value per sample (Sine, Triangle or a
// raised-cosine glide between random targets), with an 80 ms crossfade when the shape changes.
struct TapeOscillator
{
    double sampleRate = 48000.0;
    std::uint32_t stateLeft = 0x9E3779B9u;
    std::uint32_t stateRight = 0x9E3779B9u;
    float phase = 0.0f;
    float fromLeft = 0.0f, fromRight = 0.0f, toLeft = 0.0f, toRight = 0.0f;
    float crossfade = 1.0f;
    float crossfadeStep = 0.001f;
    int upperHalf = 0;
    int shape = 0;
    int previousShape = 0;
    // The phase step of the last rate, kept so the division runs only when the rate changes.
    float stepRate = -1.0f, phaseStep = 0.0f;

    // Seeds the two random sequences; reset() then continues them rather than re-seeding.
    void prepare (double newSampleRate, int seed);
    void reset (int newShape);
    void advance (float rateHz, int newShape, float spread, float& left, float& right);
    // advance() n times for a deck that takes only the left value, into left; a steady sine steps
    // its phase sample by sample and takes the sines four at a time.
    void advanceLeftRun (float rateHz, int newShape, float spread, float* left, int n);
    // The same step without computing the outputs, for a deck whose depth is exactly 0 this
    // sample: the phase, the random targets and the crossfade move on just the same.
    void advanceSilently (float rateHz, int newShape);
    float getValue (int valueShape, bool right, float spread) const;

    static int clampShape (int s) { return std::clamp (s, 0, 2); }

    // A run of a steady sine in parts, for a caller that steps other sources in the same loop:
    // beginSineRun takes the settings when the run is a steady sine (and says so; otherwise it
    // changes nothing), then each nextSinePhase steps once and gives the phase whose sine
    // (tape_math::sinTurnsOfPhase) is advance()'s left value.
    bool beginSineRun (float rateHz, int newShape) noexcept;
    float nextSinePhase() noexcept
    {
        stepPhase();
        return phase;
    }
    // Within sineStepsWithinHalf of the last step the phase neither wraps nor crosses a half
    // turn, so a step there is the add alone.
    int sineStepsWithinHalf (int most) const noexcept
    {
        const bool upper = phase >= 0.5f;
        if (upper != (upperHalf != 0))
            return 0;
        return tape_math::stepsSurelyBelow (phase, phaseStep, upper ? 1.0f : 0.5f, most);
    }
    float nextSinePhaseWithinHalf() noexcept { return phase += phaseStep; }

private:
    void step (float rateHz, int newShape);
    // step() in its two parts: the settings (a second call with the same ones changes nothing),
    // then the phase and the random targets.
    void takeSettings (float rateHz, int newShape);
    void stepPhase();
};

// The per-sample steps are defined here so that a deck's modulation loop can inline them.
[[gnu::always_inline]] inline void TapeOscillator::takeSettings (float rateHz, int newShape)
{
    const int s = clampShape (newShape);
    if (s != shape)
    {
        previousShape = shape;
        shape = s;
        crossfade = 0.0f;
    }

    const float rate = std::clamp (rateHz, 0.0f, 20.0f);
    if (rate != stepRate)
    {
        stepRate = rate;
        phaseStep = static_cast<float> (rate / sampleRate);
    }
}

[[gnu::always_inline]] inline void TapeOscillator::step (float rateHz, int newShape)
{
    takeSettings (rateHz, newShape);
    stepPhase();
}

[[gnu::always_inline]] inline void TapeOscillator::stepPhase()
{
    phase += phaseStep;
    if (phase >= 1.0f)
        phase -= 1.0f;

    const int half = phase >= 0.5f ? 1 : 0;
    if (half != upperHalf)
    {
        upperHalf = half;
        fromLeft = toLeft;
        toLeft = tape_random::draw (stateLeft);
        fromRight = toRight;
        toRight = tape_random::draw (stateRight);
    }
}

inline bool TapeOscillator::beginSineRun (float rateHz, int newShape) noexcept
{
    if (clampShape (newShape) != 0 || shape != 0 || crossfade < 1.0f)
        return false;
    takeSettings (rateHz, newShape);
    return true;
}

inline void TapeOscillator::advanceSilently (float rateHz, int newShape)
{
    step (rateHz, newShape);
    if (crossfade < 1.0f)
        crossfade = std::min (crossfade + crossfadeStep, 1.0f);
}

[[gnu::always_inline]] inline void TapeOscillator::advance (float rateHz, int newShape, float spread, float& left, float& right)
{
    step (rateHz, newShape);
    if (shape == 0 && ! (crossfade < 1.0f))
    {
        // Both sides of a steady sine through one vector sine: the same values as two calls.
        const tape_math::Float4 v = tape_math::sinTurns (tape_math::Float4 { phase, phase + spread * 0.5f, 0.0f, 0.0f });
        left = v[0];
        right = v[1];
        return;
    }
    if (shape == 2 && ! (crossfade < 1.0f))
    {
        // A steady random glide: both sides share one glide position.
        const float w = 0.5f - 0.5f * tape_math::cosTurns ((2.0f * phase - static_cast<float> (upperHalf)) * 0.5f);
        left = fromLeft + (toLeft - fromLeft) * w;
        const float rightGlide = fromRight + (toRight - fromRight) * w;
        right = left + (rightGlide - left) * spread;
        return;
    }
    left = getValue (shape, false, spread);
    right = getValue (shape, true, spread);

    if (crossfade < 1.0f)
    {
        const float oldLeft = getValue (previousShape, false, spread);
        const float oldRight = getValue (previousShape, true, spread);
        left = oldLeft + (left - oldLeft) * crossfade;
        right = oldRight + (right - oldRight) * crossfade;
        crossfade = std::min (crossfade + crossfadeStep, 1.0f);
    }
}

inline float TapeOscillator::getValue (int valueShape, bool right, float spread) const
{
    if (valueShape == 2)
    {
        const float w = 0.5f - 0.5f * tape_math::cosTurns ((2.0f * phase - static_cast<float> (upperHalf)) * 0.5f);
        const float leftValue = fromLeft + (toLeft - fromLeft) * w;
        if (! right)
            return leftValue;
        const float rightGlide = fromRight + (toRight - fromRight) * w;
        return leftValue + (rightGlide - leftValue) * spread;
    }

    const float p = right ? phase + spread * 0.5f : phase;
    if (valueShape == 1)
    {
        const float t = p + 0.25f;
        return 1.0f - 4.0f * std::abs (t - std::floor (t) - 0.5f);
    }
    return tape_math::sinTurns (p);
}

