/*
 * Shapes uniform random numbers into musical ranges, often choosing a range with one draw and a
 * place in it with the next.
 */
#include "plugins/wendrick/processor/RandomDraws.h"

float RandomDraws::baseDelay (bool easy, float longest, float longestRangeEnd)
{
    const float first = u();
    // Chances are 65% for 8 to 30 ms, 15% for 0.6 to 6 ms and 12% for the next range; easy mode
    // adds the last 8% to that one.
    if (first < 0.65f)
        return 8.0f + 22.0f * u();
    if (first < 0.8f)
        return uniform (0.6f, 6.0f);
    if (first < 0.92f || easy)
        return uniform (30.0f, std::min (longest, 60.0f));
    return uniform (60.0f, longestRangeEnd);
}

float RandomDraws::modulationDepth (bool isShort, float delayMs)
{
    // Drawn before the branch, so both cases use up one number.
    const float draw = u();
    if (isShort)
        return (0.3f + 0.6f * draw) * delayMs;
    return std::min (0.2f + std::pow (draw, 1.6f) * (0.12f * delayMs + 1.8f), 20.0f);
}

int RandomDraws::shape()
{
    const float draw = u();
    return draw < 0.55f ? 0 : (draw < 0.8f ? 1 : 2);
}

float RandomDraws::easyMovement (bool isShort)
{
    return isShort ? 20.0f + 40.0f * u() : 15.0f + 55.0f * u();
}

float RandomDraws::easyTrim()
{
    return chance (0.4f) ? 0.4f * u() - 0.2f : 0.0f;
}

float RandomDraws::lowCut()
{
    // The exponent favours low values: a draw of 0.5 gives about 97 Hz.
    return chance (0.5f) ? 20.0f : skewed (40.0f, 200.0f, 1.5f);
}

float RandomDraws::highCut()
{
    return chance (0.35f) ? 20000.0f : 6000.0f + 10000.0f * u();
}
