/*
 * Pins down the texts and lookups the effect catalogue hands out: formatted knob values, names of
 * variants, categories and beats, and the roles by which knobs are averaged. The expectations are
 * literal strings and numbers, so a change of rounding, wording or order shows up here. Effects
 * and knobs are addressed by plain index, and several cases go outside the valid range on purpose
 * to hold the fallbacks in place.
 */
#include "shared/effects/EffectCatalogue.h"

#include <gtest/gtest.h>

using namespace brnx;

namespace
{
// JUCE expects plain ASCII when a String is built from a char pointer, so expectations with signs
// such as the minus or the arrow are decoded as UTF-8 first.
juce::String u (const char* text) { return juce::String::fromUTF8 (text); }
} // namespace

TEST (EffectCatalogue, TextsAndLookups)
{
    struct Case
    {
        const char* name;
        juce::String actual, expected;
    };
    // Where a hex escape is followed by a digit the literal is split in two, as the compiler would
    // otherwise read the digit as part of the escape. Halves go to the even neighbour: 22.5 ms
    // reads 22 and 2.5 ct reads 2. A value that rounds to zero loses its minus sign.
    const Case cases[] = {
        { "drive gain", formatKnobValue (0, 0, 0, 0.5f), "18.0 dB" },
        { "filter cutoff top", formatKnobValue (2, 0, 0, 1.0f), "5.0 kHz" },
        { "filter cutoff bottom", formatKnobValue (2, 0, 0, 0.0f), "250 Hz" },
        { "crusher unused knob", formatKnobValue (1, 0, 3, 0.3f), u ("\xe2\x80\x94") },
        { "chorus feedback negative", formatKnobValue (3, 0, 3, 0.0f), u ("\xe2\x88\x92" "0.65") },
        { "signed near zero", formatUnitValue (-0.004f, 1), "0.00" },
        { "signed positive", formatUnitValue (0.4f, 1), "0.40" },
        { "decibels negative", formatUnitValue (-3.26f, 2), u ("\xe2\x88\x92" "3.3 dB") },
        { "low frequency", formatUnitValue (5.0f, 3), "5.00 Hz" },
        { "mid frequency", formatUnitValue (440.4f, 3), "440 Hz" },
        { "kilohertz", formatUnitValue (1234.0f, 3), "1.2 kHz" },
        { "short ms", formatUnitValue (2.46f, 4), "2.5 ms" },
        { "long ms", formatUnitValue (22.5f, 4), "22 ms" },
        { "percent", formatUnitValue (0.35f, 5), "35 %" },
        { "cents tie to even", formatUnitValue (2.5f, 6), "2 ct" },
        { "bits", formatUnitValue (8.0f, 7), "8.0 bit" },
        { "factor", formatUnitValue (4.5f, 8), u ("\xc3\x97" "4.5") },
        { "octaves", formatUnitValue (1.0f, 9), "1.00 oct" },
        { "unknown kind", formatUnitValue (0.123f, 42), "0.12" },
        { "delay variant", variantName (5, 3), "1/8 DOTTED" },
        { "delay ping-pong", variantName (5, 10), "1/8 DOTTED PING-PONG" },
        { "phaser stages", variantName (7, 2), "8 STAGES" },
        { "stutter slices", variantName (10, 0), "1/32 SLICES" },
        { "reverse chunks", variantName (14, 2), "1/2 CHUNKS" },
        { "drive variant", variantName (0, 0), u ("SOFT \xe2\x86\x92 HARD") },
        { "chorus variant", variantName (3, 0), u ("CHORUS \xc2\xb7 FLANGER") },
        { "unknown type has no variant", variantName (16, 0), "" },
        { "beats without a name", beatName (0.4f), "0.40 BEATS" },
        { "beats near a triplet", beatName (0.3335f), "1/8 T" },
        { "tremolo in time at 0.99", formatKnobValue (4, 1, 0, 0.99f), "1/16 T" },
        { "tremolo in time at 0.79", formatKnobValue (4, 1, 0, 0.79f), "1/16" },
        { "tremolo in time at 1.0 clamps", formatKnobValue (4, 1, 0, 1.0f), "1/16 T" },
        { "tremolo free rate", formatKnobValue (4, 0, 0, 0.0f), "1.00 Hz" },
        { "display name of Mod", effectDisplayName (3), "Chorus" },
        { "display name of Fold", effectDisplayName (13), "Wavefolder" },
        { "label", knobLabel (10, 2), "REPEAT" },
        { "category names", categoryName (0) + categoryName (3) + categoryName (9), "DirtMovementSpace" },
    };
    // The rows run in one loop, so the name in the message is what tells a failing row from the
    // others.
    for (const auto& c : cases)
        EXPECT_EQ (c.actual, c.expected) << c.name;
}

TEST (EffectCatalogue, CategoriesCoverEveryTypeOnce)
{
    // One counter per type: a type listed twice gives 2 and a forgotten one gives 0, and both fail
    // below.
    int seen[16] = {};
    EXPECT_EQ (numCategories(), 6);
    for (int c = 0; c < numCategories(); ++c)
        for (int i = 0; i < categorySize (c); ++i)
            ++seen[categoryType (c, i)];
    for (int t = 0; t < 16; ++t)
        EXPECT_EQ (seen[t], 1) << "type " << t;

    EXPECT_EQ (categoryType (2, 5), 9); // index clamped to the category's two entries
    EXPECT_EQ (categoryType (2, -1), 8);
}

TEST (EffectCatalogue, RolesAndAverages)
{
    // Four different values, so a result shows which knobs went into it: 0.7 can only be the
    // second knob alone, while the first and last average to (0.1 + 0.9) / 2 = 0.5.
    const float values[4] = { 0.1f, 0.7f, 0.3f, 0.9f };
    EXPECT_FLOAT_EQ (averageKnobsOfRole (3, values, 1, 0.5f), 0.7f); // chorus DEPTH alone
    // With no knob of the role the last argument comes back unchanged.
    EXPECT_FLOAT_EQ (averageKnobsOfRole (6, values, 2, 0.25f), 0.25f); // reverb has no motion
    EXPECT_FLOAT_EQ (averageKnobsOfRole (0, values, 1, 0.5f), 0.5f); // drive GAIN and CLIP
    EXPECT_FALSE (isKnobUsed (1, 3));
    EXPECT_TRUE (isKnobUsed (1, 2));
    // A negative type is treated as type 0.
    EXPECT_EQ (knobRole (-5, 0), knobRole (0, 0));
}
