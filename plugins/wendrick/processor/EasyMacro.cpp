/*
 * Turns a few broad controls and nine trims into delay, rate, depth, wow and flutter for two
 * decks. The controls are limited first, then base values are derived from them, and the trims are
 * added last. The right deck starts from the same base as the left, scaled by the offset.
 */
#include "plugins/wendrick/processor/EasyMacro.h"

#include "plugins/wendrick/processor/TapeParameterLayout.h"

#include <cmath>

const juce::NormalisableRange<float>& getEasyRateRange()
{
    // Must equal the deck's "rate" range in addDeckParameters, or a trim would move the value by a
    // different share of the knob's travel.
    static const auto range = makeSkewedRange (0.0f, 3.0f, 0.6f, 0.001f);
    return range;
}

const juce::NormalisableRange<float>& getEasyDepthRange()
{
    static const auto range = makeSkewedRange (0.0f, 20.0f, 3.0f, 0.001f);
    return range;
}

float snappedPosition (const juce::NormalisableRange<float>& range, float x)
{
    return range.convertTo0to1 (range.snapToLegalValue (x));
}

float trimmedValue (const juce::NormalisableRange<float>& range, float x, float trim)
{
    // The trim moves the knob position, not the value: a depth of 3 ms sits at 0.5, and a trim of
    // 0.2 moves it to 0.7, about 7.5 ms.
    const float position = juce::jlimit (0.0f, 1.0f, snappedPosition (range, x) + trim);
    return range.snapToLegalValue (range.convertFrom0to1 (position));
}

float roundToTenth (float x)
{
    return std::round (x * 10.0f) / 10.0f;
}

float movementToDepth (float movement, float delayMs)
{
    // The fifth power keeps the strong part small until movement is high, and delays under 20 ms
    // scale it down. Movement 0.5 at 20 ms gives 0.58 + 0.88, about 1.45 ms; movement 1 gives
    // 20.25, limited to 20.
    const float depth = 18.5f * std::pow (movement, 5.0f) * std::min (delayMs / 20.0f, 1.0f) + (0.07f * delayMs + 0.35f) * movement;
    return juce::jlimit (0.0f, 20.0f, depth);
}

EasyMacro computeEasyMacro (float varispeed, float movementPercent, float offsetPercent, const EasyTrims& trims)
{
    const float m = juce::jlimit (0.0f, 1.0f, movementPercent * 0.01f);
    const float v = juce::jlimit (0.0f, 40.0f, varispeed);
    const float o = juce::jlimit (0.0f, 1.0f, offsetPercent * 0.01f);
    const auto& rateRange = getEasyRateRange();
    const auto& depthRange = getEasyDepthRange();

    EasyMacro e;
    e.baseRateHz = 1.3f * m + 0.2f;
    e.baseDepthMs = movementToDepth (m, v);

    e.leftDelayMs = v;
    e.leftRateHz = trimmedValue (rateRange, e.baseRateHz, trims.rateTrim);
    e.leftDepthMs = trimmedValue (depthRange, e.baseDepthMs, trims.depthTrim);
    e.leftWow = roundToTenth (juce::jlimit (0.0f, 100.0f, 50.0f * m + trims.wowTrim));
    e.leftFlutter = roundToTenth (juce::jlimit (0.0f, 100.0f, 35.0f * m + trims.flutterTrim));

    e.rightBaseDelayMs = (0.4f * o + 1.0f) * v;
    e.rightBaseRateHz = (0.6f * o + 1.0f) * e.baseRateHz;
    // Uses the right delay before its trim, so trimming that delay leaves the depth alone.
    e.rightBaseDepthMs = movementToDepth (m, e.rightBaseDelayMs);

    e.rightDelayMs = std::round (juce::jlimit (0.0f, 120.0f, e.rightBaseDelayMs + trims.rightDelayTrim) * 100.0f) / 100.0f;
    // Shared and right trims add up before the limit, so opposite trims cancel out.
    e.rightRateHz = trimmedValue (rateRange, e.rightBaseRateHz, trims.rateTrim + trims.rightRateTrim);
    e.rightDepthMs = trimmedValue (depthRange, e.rightBaseDepthMs, trims.depthTrim + trims.rightDepthTrim);
    e.rightWow = roundToTenth (juce::jlimit (0.0f, 100.0f, 50.0f * m + trims.wowTrim + trims.rightWowTrim));
    e.rightFlutter = roundToTenth (juce::jlimit (0.0f, 100.0f, 35.0f * m + trims.flutterTrim + trims.rightFlutterTrim));
    return e;
}
