#pragma once

#include <juce_core/juce_core.h>

// The nine Easy-page trims.
struct EasyTrims
{
    float rateTrim = 0.0f;
    float depthTrim = 0.0f;
    float wowTrim = 0.0f;
    float flutterTrim = 0.0f;
    float rightDelayTrim = 0.0f;
    float rightRateTrim = 0.0f;
    float rightDepthTrim = 0.0f;
    float rightWowTrim = 0.0f;
    float rightFlutterTrim = 0.0f;
};

// What the Easy macro gives both tape decks; wow and flutter in percent.
struct EasyMacro
{
    float leftDelayMs = 0.0f, leftRateHz = 0.0f, leftDepthMs = 0.0f, leftWow = 0.0f, leftFlutter = 0.0f;
    float rightDelayMs = 0.0f, rightRateHz = 0.0f, rightDepthMs = 0.0f, rightWow = 0.0f, rightFlutter = 0.0f;
    float baseRateHz = 0.0f, baseDepthMs = 0.0f, rightBaseRateHz = 0.0f, rightBaseDepthMs = 0.0f, rightBaseDelayMs = 0.0f;
};

// The ranges of the decks' rate and depth parameters, through which the trims act.
const juce::NormalisableRange<float>& getEasyRateRange();
const juce::NormalisableRange<float>& getEasyDepthRange();

// Normalised position of x snapped to a legal value of the range.
float snappedPosition (const juce::NormalisableRange<float>& range, float x);
// The legal value at x's snapped position moved by trim (limited to the range).
float trimmedValue (const juce::NormalisableRange<float>& range, float x, float trim);
// Rounded half away from zero to 0.1.
float roundToTenth (float x);

// Oscillator depth in ms for a movement of 0 to 1 at a delay; pure, any thread.
float movementToDepth (float movement, float delayMs);

EasyMacro computeEasyMacro (float varispeed, float movementPercent, float offsetPercent, const EasyTrims& trims);
