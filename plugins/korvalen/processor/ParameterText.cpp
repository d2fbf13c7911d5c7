/*
 * Turns plain parameter values into display text by ID. formatParameterValue walks a chain of ID
 * rules in which the first match returns, and whatever no rule claims is shown as percent. Many
 * stepped parameters take their words from getChoiceNames, whose tables are function-local
 * statics, so the returned references stay valid after the call. The two functions call each
 * other, as the bar choices are built by the formatter.
 */
#include "plugins/korvalen/processor/ParameterText.h"

#include "plugins/korvalen/engine/morph/ChainOrder.h"
#include "plugins/korvalen/engine/SoundSettings.h"

#include <cmath>

namespace krvn
{

namespace
{
const juce::StringArray& barRates()
{
    static const juce::StringArray names { "1/4 bar", "1/2 bar", "1 bar", "2 bars", "4 bars", "8 bars", "16 bars", "32 bars" };
    return names;
}

juce::String percentText (float value) { return juce::String (juce::roundToInt (value * 100.0)) + " %"; }

// The word carries the sign and the number is the size in percent: -0.35 with "Horn " gives "Horn
// 35". Sizes that round to 2 or less count as the middle, so -0.02 gives the still text.
juce::String signedAmount (float value, const char* negative, const char* positive, const char* still)
{
    const int n = juce::roundToInt (std::abs ((double) value) * 100.0);
    if (n > 2)
        return juce::String (value < 0.0f ? negative : positive) + juce::String (n);
    return still;
}

const juce::String& minusSign()
{
    // Given as UTF-8 bytes through fromUTF8, because juce::String's plain char constructor expects
    // ASCII.
    static const juce::String minus = juce::String::fromUTF8 ("\xe2\x88\x92");
    return minus;
}
} // namespace

const juce::StringArray& getChoiceNames (const juce::String& id)
{
    static const juce::StringArray none;
    static const juce::StringArray tapeAge { "New", "Old", "Worn" };
    static const juce::StringArray squashType { "Opto", "FET", "Tube" };
    static const juce::StringArray phaseType { "Phaser", "Flanger" };
    static const juce::StringArray filterType { "Low pass", "Band pass", "High pass" };
    static const juce::StringArray echoTime { "1/16", "1/8T", "1/8", "1/8.", "1/4T", "1/4", "1/4.", "1/2", "1/2.", "1/1" };
    static const juce::StringArray echoStereo { "Ping-Pong", "Autopan", "Mono" };
    static const juce::StringArray spaceType { "Box", "Chamber", "Plate" };
    static const juce::StringArray panShape { "Sine", "Square", "Random" };
    static const juce::StringArray rotorSpeed { "Slow", "Stop", "Fast" };
    static const juce::StringArray accidents { "Never", "Rare", "Often" };
    static const juce::StringArray morphSync { "Bars", "Seconds" };
    static const juce::StringArray morphShape { "Swing", "Ramp" };
    // Built by the formatter so that menu and value text can't drift apart. The "morphBars" rule
    // there must not call getChoiceNames, which would enter this static again while it is still
    // being initialised. The loop's 0 to 6 has to match the seven entries of the formatter's bars
    // table.
    static const juce::StringArray morphBars = []
    {
        juce::StringArray names;
        for (int i = 0; i <= 6; ++i)
            names.add (formatParameterValue ("morphBars", (float) i));
        return names;
    }();

    if (id == "phaseRate" || id == "filterRate" || id == "panRate") return barRates();
    if (id == "tapeAge") return tapeAge;
    if (id == "squashType") return squashType;
    if (id == "phaseType") return phaseType;
    if (id == "filterType") return filterType;
    if (id == "echoTime") return echoTime;
    if (id == "echoStereo") return echoStereo;
    if (id == "spaceType") return spaceType;
    if (id == "panShape") return panShape;
    if (id == "rotorSpeed") return rotorSpeed;
    if (id == "accidents") return accidents;
    if (id == "morphSync") return morphSync;
    if (id == "morphShape") return morphShape;
    if (id == "morphBars") return morphBars;
    return none;
}

juce::String formatParameterValue (const juce::String& id, float value)
{
    // Tested before the other rules, so an ID ending in "On" is shown as a switch whatever else it
    // contains.
    if (id.endsWith ("On"))
        return value > 0.5f ? "On" : "Off";

    // IDs listed here need a table in getChoiceNames; with the empty one the upper index limit
    // would be -1.
    if (id == "phaseRate" || id == "filterRate" || id == "panRate" || id == "echoTime" || id == "rotorSpeed"
        || id == "phaseType" || id == "echoStereo" || id == "tapeAge" || id == "squashType"
        || id == "filterType" || id == "spaceType" || id == "panShape" || id == "accidents")
    {
        const auto& names = getChoiceNames (id);
        // Rounds, then clamps to the table: for "echoTime", 11 gives the last name, "1/1", and -3
        // the first, "1/16".
        return names[juce::jlimit (0, names.size() - 1, juce::roundToInt (value))];
    }

    if (id == "rotorBalance")
        return signedAmount (value, "Horn ", "Drum ", "Even");

    if (id == "kick")
        return value > 0.5f ? "Shake!" : "-";

    if (id == "filterFreq")
    {
        // Exponential from 200 Hz to 4 kHz: 0.5 gives 200 * sqrt (20), about 894 Hz. The clamp
        // keeps 2.0 at 4.0 kHz.
        const double f = 200.0 * std::pow (20.0, (double) juce::jlimit (0.0f, 1.0f, value));
        if (f < 1000.0)
            return juce::String (juce::roundToInt (f)) + " Hz";
        return juce::String (f / 1000.0, 1) + " kHz";
    }

    if (id == "filterMove")
        return signedAmount (value, "Play ", "Sweep ", "Still");

    if (id == "spaceSize")
    {
        // Exponential from 0.1 s to 6 s: 0.5 gives 0.1 * sqrt (60), shown as 0.77 s. Times under a
        // second get two decimals.
        const double t = 0.1 * std::pow (60.0, (double) juce::jlimit (0.0f, 1.0f, value));
        return juce::String (t, t < 1.0 ? 2 : 1) + " s";
    }

    if (id == "order")
    {
        // One number stands for the whole chain; decodeOrder unpacks it into eight module numbers,
        // first in the chain first.
        int order[8];
        decodeOrder (juce::roundToInt (value), order);
        juce::StringArray names;
        for (int m : order)
            names.add (getModuleName (m));
        return names.joinIntoString (" > ");
    }

    if (id == "morphBars")
    {
        static constexpr float bars[7] = { 0.25f, 0.5f, 1.0f, 2.0f, 4.0f, 8.0f, 16.0f };
        const float b = bars[juce::jlimit (0, 6, juce::roundToInt (value))];
        if (b < 0.5f)
            return "1/4";
        if (b < 1.0f)
            return "1/2";
        // The fractions have returned by now, so the cast to int loses nothing.
        return juce::String ((int) b) + (b > 1.0f ? " bars" : " bar");
    }

    if (id == "morphSeconds")
        return (value < 10.0f ? juce::String (value, 1) : juce::String (value)) + " s";

    if (id == "morphSync")
        return value < 0.5f ? "Bars" : "Seconds";

    if (id == "morphAuto" || id == "outLimit" || id == "outMatch")
        return value < 0.5f ? "Off" : "On";

    if (id == "mixMorph")
        return value < 0.5f ? "Locked" : "Morphs";

    if (id == "output" || id == "input")
    {
        juce::String sign;
        // Values within 0.049 of zero get no sign, so 0.04 reads "0.0 dB" and not "+0.0 dB". The
        // number is printed from its absolute value because the sign is put in front separately.
        if (value > 0.049f)
            sign = "+";
        else if (value < -0.049f)
            sign = minusSign();
        return sign + juce::String (std::abs (value), 1) + " dB";
    }

    if (id == "morph")
    {
        // Half a percent at either end counts as having arrived: 0.004 reads "A" and 0.996 reads
        // "B".
        if (value < 0.005f)
            return "A";
        if (value > 0.995f)
            return "B";
        return "A > B " + percentText (value);
    }

    return percentText (value);
}

} // namespace krvn
