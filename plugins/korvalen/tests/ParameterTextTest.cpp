/*
 * Pins down the display texts that formatParameterValue and getChoiceNames produce. The first test
 * runs a table of ID, value and expected text through the formatter; the second checks that the
 * bar choices match the texts the formatter gives for their indices. A new rule or a changed
 * threshold needs its rows here.
 */
#include "plugins/korvalen/processor/ParameterText.h"

#include <gtest/gtest.h>

namespace
{
struct TextCase
{
    const char* id;
    float value;
    const char* expected; // UTF-8
};

TEST (KorvalenParameterText, FormatsEveryRuleInItsOrder)
{
    // Many rows sit at a limit or beyond it. "filterFreq" at 2.0 must read like 1.0, "echoTime" at
    // 11 and -3 must land on the last and first name, and "accidents" at 2.4 rounds to index 2.
    const TextCase cases[] = {
        { "filterFreq", 0.0f, "200 Hz" },
        { "filterFreq", 0.5f, "894 Hz" },
        { "filterFreq", 1.0f, "4.0 kHz" },
        { "filterFreq", 2.0f, "4.0 kHz" },
        { "spaceSize", 0.0f, "0.10 s" },
        { "spaceSize", 0.5f, "0.77 s" },
        { "spaceSize", 1.0f, "6.0 s" },
        { "output", 0.04f, "0.0 dB" },
        { "output", -12.0f, "\xe2\x88\x92" "12.0 dB" },
        { "input", 3.5f, "+3.5 dB" },
        { "morph", 0.004f, "A" },
        { "morph", 0.996f, "B" },
        { "morph", 0.5f, "A > B 50 %" },
        { "rotorBalance", -0.02f, "Even" },
        { "rotorBalance", -0.35f, "Horn 35" },
        { "rotorBalance", 1.0f, "Drum 100" },
        { "filterMove", 0.5f, "Sweep 50" },
        { "filterMove", -0.6f, "Play 60" },
        { "filterMove", 0.01f, "Still" },
        { "echoTime", 11.0f, "1/1" },
        { "echoTime", -3.0f, "1/16" },
        { "phaseRate", 2.0f, "1 bar" },
        { "morphBars", 0.0f, "1/4" },
        { "morphBars", 1.0f, "1/2" },
        { "morphBars", 2.0f, "1 bar" },
        { "morphBars", 6.0f, "16 bars" },
        { "morphSeconds", 2.0f, "2.0 s" },
        { "morphSeconds", 12.5f, "12.5 s" },
        { "order", 0.0f, "Tape > Squash > Phase > Filter > Echo > Space > Pan > Rotor" },
        { "order", 138.0f, "Tape > Squash > Filter > Phase > Rotor > Echo > Space > Pan" },
        { "kick", 1.0f, "Shake!" },
        { "kick", 0.0f, "-" },
        { "mixMorph", 0.0f, "Locked" },
        { "mixMorph", 1.0f, "Morphs" },
        { "morphSync", 1.0f, "Seconds" },
        { "outLimit", 1.0f, "On" },
        { "tapeOn", 0.0f, "Off" },
        { "rotorOn", 1.0f, "On" },
        { "tapeDrive", 0.35f, "35 %" },
        { "accidents", 2.4f, "Often" },
    };

    // The expected text goes through fromUTF8 because the minus sign of the "output" row is not
    // ASCII. ID and value are added to the message, since the rows share one check.
    for (const auto& c : cases)
        EXPECT_EQ (krvn::formatParameterValue (c.id, c.value), juce::String::fromUTF8 (c.expected))
            << c.id << " at " << c.value;
}

TEST (KorvalenParameterText, GlideChoicesAreTheirValueTexts)
{
    const auto& names = krvn::getChoiceNames ("morphBars");
    // An ASSERT, so that a short list stops the test before the entries are read.
    ASSERT_EQ (names.size(), 7);
    EXPECT_EQ (names[0], "1/4");
    EXPECT_EQ (names[3], "2 bars");
}
} // namespace
