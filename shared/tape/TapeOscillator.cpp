#include "shared/tape/TapeOscillator.h"

#include "shared/tape/TapeMath.h"
#include "shared/tape/TapeRandom.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
int clampShape (int s) { return std::clamp (s, 0, 2); }
} // namespace

void TapeOscillator::prepare (double newSampleRate, int seed)
{
    sampleRate = newSampleRate;
    stepRate = -1.0f;
    phase = 0.0f;
    fromLeft = 0.0f;
    upperHalf = 0;
    shape = 0;
    previousShape = 0;
    crossfade = 1.0f;
    crossfadeStep = static_cast<float> (1.0 / (sampleRate * 0.08));
    const auto s = static_cast<std::uint32_t> (seed);
    stateLeft = tape_random::nonZero (s * 747796405u + 1u);
    stateRight = tape_random::nonZero (s * 2891336453u + 7u);
    toLeft = tape_random::draw (stateLeft);
    toRight = tape_random::draw (stateRight);
    fromRight = 0.0f;
}

void TapeOscillator::reset (int newShape)
{
    crossfade = 1.0f;
    phase = 0.0f;
    fromLeft = 0.0f;
    upperHalf = 0;
    shape = previousShape = clampShape (newShape);
    toLeft = tape_random::draw (stateLeft);
    fromRight = 0.0f;
    toRight = tape_random::draw (stateRight);
}

void TapeOscillator::step (float rateHz, int newShape)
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

void TapeOscillator::advanceSilently (float rateHz, int newShape)
{
    step (rateHz, newShape);
    if (crossfade < 1.0f)
        crossfade = std::min (crossfade + crossfadeStep, 1.0f);
}

void TapeOscillator::advance (float rateHz, int newShape, float spread, float& left, float& right)
{
    step (rateHz, newShape);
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

float TapeOscillator::getValue (int valueShape, bool right, float spread) const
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
