/*
 * Turns plain parameter values into short display texts with a unit or side letter; milliseconds,
 * rates and kilohertz drop a decimal as they grow.
 */
#include "plugins/wendrick/processor/ValueTexts.h"

juce::String percentToText (float value)
{
    return juce::String (juce::roundToInt (value)) + " %";
}

juce::String decibelsToText (float value)
{
    // A range that ends at -60 dB shows its bottom as silence.
    if (value <= -59.9f)
        return "-inf";
    return juce::String (value, 1) + " dB";
}

juce::String millisecondsToText (float value)
{
    return juce::String (value, value < 10.0f ? 2 : 1) + " ms";
}

juce::String rateToText (float value)
{
    return juce::String (value, value < 1.0f ? 2 : 1) + " Hz";
}

juce::String frequencyToText (float value)
{
    // 1500 reads "1.50 kHz" and 12000 reads "12.0 kHz".
    if (value >= 1000.0f)
        return juce::String (value / 1000.0f, value < 10000.0f ? 2 : 1) + " kHz";
    return juce::String (juce::roundToInt (value)) + " Hz";
}

juce::String panToText (float value)
{
    const int n = juce::roundToInt (value);
    // Rounding comes first, so -0.4 still reads as centre.
    if (n == 0)
        return "C";
    return n < 0 ? "L" + juce::String (-n) : "R" + juce::String (n);
}
