/*
 * Holds the fixed tables that describe the effects and turns type, knob and variant numbers into
 * the texts shown for them. Most lookups clamp their index and read a table row, while the value
 * texts go from a 0..1 knob position through mapKnobValue to a unit chosen by the knob's kind.
 * Nothing here changes after start-up, so calls need no order.
 */
#include "shared/effects/EffectCatalogue.h"

#include "shared/effects/EffectSpec.h"

#include <algorithm>
#include <cmath>

namespace brnx
{

namespace
{
// The row number is the effect type, so the order must match makeEffect. Each knob gives its
// label, then a knobKinds number, then a knobRoles number: { "GAIN", 2, 1 } is in decibels with
// the role amount. The Crusher's fourth knob is marked noValue and none, which makes isKnobUsed
// false.
constexpr EffectInfo effectInfos[numEffectTypes] = {
    { "Drive", { { "GAIN", 2, 1 }, { "TONE", 3, 0 }, { "ASYM", 0, 0 }, { "CLIP", 5, 1 } } },
    { "Crusher", { { "BITS", 7, 0 }, { "DOWNSAMPLE", 8, 0 }, { "MIX", 0, 1 }, { "", 10, 4 } } },
    { "Filter", { { "CUTOFF", 3, 0 }, { "RESONANCE", 0, 0 }, { "RATE", 3, 2 }, { "DEPTH", 9, 1 } } },
    { "Chorus", { { "DELAY", 4, 0 }, { "DEPTH", 4, 1 }, { "RATE", 3, 2 }, { "FEEDBACK", 1, 3 } } },
    { "Tremolo", { { "RATE", 3, 2 }, { "DEPTH", 5, 1 }, { "SHAPE", 5, 0 }, { "SPREAD", 5, 0 } } },
    { "Delay", { { "FEEDBACK", 0, 3 }, { "TONE", 3, 0 }, { "MIX", 0, 1 }, { "SPREAD", 5, 0 } } },
    { "Reverb", { { "SIZE", 0, 3 }, { "DAMPING", 0, 0 }, { "WIDTH", 0, 0 }, { "WET", 0, 1 } } },
    { "Phaser", { { "RATE", 3, 2 }, { "DEPTH", 0, 1 }, { "FEEDBACK", 1, 3 }, { "CENTRE", 3, 0 } } },
    { "Ringmod", { { "FREQ", 3, 2 }, { "MIX", 0, 1 }, { "DRIFT", 0, 0 }, { "OFFSET", 0, 0 } } },
    { "Pitch", { { "MIX", 0, 1 }, { "WINDOW", 4, 0 }, { "FEEDBACK", 0, 3 }, { "DETUNE", 6, 0 } } },
    { "Stutter", { { "CHANCE", 5, 1 }, { "DECAY", 0, 3 }, { "REPEAT", 5, 2 }, { "REVERSE", 5, 0 } } },
    { "Tape", { { "WOW", 4, 2 }, { "FLUTTER", 4, 0 }, { "DRIVE", 2, 1 }, { "TONE", 3, 0 } } },
    { "Comb", { { "FREQ", 3, 0 }, { "FEEDBACK", 0, 3 }, { "MIX", 0, 1 }, { "DRIFT", 0, 2 } } },
    { "Wavefolder", { { "GAIN", 8, 1 }, { "BIAS", 0, 0 }, { "MIX", 0, 1 }, { "TONE", 3, 0 } } },
    { "Reverse", { { "MIX", 0, 1 }, { "FEEDBACK", 0, 3 }, { "TONE", 3, 0 }, { "SPREAD", 5, 0 } } },
    { "Shimmer", { { "SIZE", 0, 0 }, { "SHIMMER", 0, 3 }, { "WET", 0, 1 }, { "DAMPING", 0, 0 } } },
};

struct Category
{
    const char* name;
    int size;
    int types[3];
};

// Each of the 16 types appears in one category. Rows of size 2 repeat their last type to fill the
// array, and size keeps the repeat from being listed.
constexpr Category categories[6] = {
    { "Dirt", 3, { 0, 13, 1 } },
    { "Filter", 3, { 2, 12, 7 } },
    { "Strange", 2, { 8, 9, 9 } },
    { "Movement", 3, { 3, 4, 11 } },
    { "Time", 3, { 5, 14, 10 } },
    { "Space", 2, { 6, 15, 15 } },
};

// Lengths are in quarter notes, so 1.0 is "1/4".
struct BeatEntry
{
    double beats;
    const char* name;
};

constexpr BeatEntry beatNames[] = {
    { 0.125, "1/32" }, { 1.0 / 6.0, "1/16 T" }, { 0.25, "1/16" }, { 1.0 / 3.0, "1/8 T" },
    { 0.5, "1/8" }, { 0.75, "1/8 DOTTED" }, { 1.0, "1/4" }, { 1.5, "1/4 DOTTED" }, { 2.0, "1/2" },
};

// The same values in the same order as the table in DelayFx.cpp. Change both together, or the name
// shown will differ from the echo heard.
constexpr double delayBeats[7] = { 0.25, 0.5, 1.0 / 3.0, 0.75, 1.0, 1.5, 2.0 };
constexpr double stutterBeats[4] = { 0.125, 0.25, 0.5, 1.0 };
constexpr double reverseBeats[3] = { 0.5, 1.0, 2.0 };
constexpr double tremoloBeats[5] = { 1.0, 1.0 / 2.0, 1.0 / 3.0, 1.0 / 4.0, 1.0 / 6.0 };

int clampType (int type) { return std::clamp (type, 0, numEffectTypes - 1); }
int clampKnob (int knob) { return std::clamp (knob, 0, numKnobs - 1); }
const Category& getCategory (int category) { return categories[std::clamp (category, 0, 5)]; }

// Needed for texts with bytes beyond ASCII, which the plain String constructor does not decode.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

juce::String fixed (double value, int decimals) { return juce::String (value, decimals); }

// Whole numbers round to nearest with ties to even.
juce::String whole (double value) { return juce::String ((juce::int64) std::nearbyint (value)); }

// The magnitude with its decimals, and a minus sign (U+2212) only when the written magnitude
// is not zero.
juce::String signedText (double value, int decimals)
{
    // The sign is decided from the rounded text: -0.004 with two decimals is written "0.00" and
    // gets no minus, while -0.25 keeps it.
    const auto magnitude = fixed (std::abs (value), decimals);
    if (value < 0.0 && magnitude.getDoubleValue() != 0.0)
        return utf8 ("\xe2\x88\x92") + magnitude;
    return magnitude;
}
} // namespace

// The reference points into the constant table and stays valid for the whole run.
const EffectInfo& getEffectInfo (int type) { return effectInfos[clampType (type)]; }

juce::String effectDisplayName (int type) { return getEffectInfo (type).name; }

juce::String knobLabel (int type, int knob) { return getEffectInfo (type).knobs[clampKnob (knob)].label; }

int knobRole (int type, int knob) { return getEffectInfo (type).knobs[clampKnob (knob)].role; }

bool isKnobUsed (int type, int knob) { return knobRole (type, knob) != knobRoles::none; }

int numCategories() { return 6; }

juce::String categoryName (int category) { return getCategory (category).name; }

int categorySize (int category) { return getCategory (category).size; }

int categoryType (int category, int index)
{
    const auto& c = getCategory (category);
    // Clamped to the category's own size: index 2 in "Space" gives its last type, 15.
    return c.types[std::clamp (index, 0, c.size - 1)];
}

juce::String beatName (float beats)
{
    // The tolerance absorbs the rounding of thirds and sixths to float. It is smaller than half
    // the closest gap in the table, about 0.04 between 1/8 and 1/6, so at most one entry matches.
    for (const auto& entry : beatNames)
        if (std::abs ((double) beats - entry.beats) <= 0.01)
            return entry.name;
    return fixed (beats, 2) + " BEATS";
}

juce::String variantName (int type, int variant)
{
    // The type is not clamped here, unlike in the other lookups, so that an unknown one reaches
    // the empty default.
    switch (type)
    {
        case 0: return utf8 ("SOFT \xe2\x86\x92 HARD");
        case 1: return "BITS & RATE";
        case 2:
        {
            static const char* names[3] = { "LOW PASS", "BAND PASS", "HIGH PASS" };
            return names[std::clamp (variant, 0, 2)];
        }
        case 3: return utf8 ("CHORUS \xc2\xb7 FLANGER");
        case 4: return variant == 1 ? "IN TIME" : "FREE";
        case 5:
        {
            // Variants 7..13 reuse the seven lengths: 9 gives 9 % 7 = 2, a third of a beat, and so
            // "1/8 T PING-PONG".
            const int v = std::clamp (variant, 0, 13);
            auto name = beatName ((float) delayBeats[v % 7]);
            return v > 6 ? name + " PING-PONG" : name;
        }
        case 6: return utf8 ("ROOM \xc2\xb7 HALL");
        // Variants 0, 1 and 2 give 4, 6 and 8 stages.
        case 7: return juce::String (4 + 2 * std::clamp (variant, 0, 2)) + " STAGES";
        case 8: return variant == 1 ? "SQUARE" : "SINE";
        case 9:
        {
            static const char* names[4] = { "OCTAVE DOWN", "OCTAVE UP", "FIFTH UP", "FIFTH DOWN" };
            return names[std::clamp (variant, 0, 3)];
        }
        case 10: return beatName ((float) stutterBeats[std::clamp (variant, 0, 3)]) + " SLICES";
        case 11: return "WOW & FLUTTER";
        case 12: return variant == 1 ? "NEGATIVE" : "POSITIVE";
        case 13: return "SINE FOLD";
        case 14: return beatName ((float) reverseBeats[std::clamp (variant, 0, 2)]) + " CHUNKS";
        case 15: return variant == 1 ? "FIFTH UP" : "OCTAVE UP";
        default: return {};
    }
}

// Expects the mapped value in its real unit, except that percent takes a fraction: 0.5 becomes "50
// %".
juce::String formatUnitValue (float value, int kind)
{
    const double v = value;
    switch (kind)
    {
        case knobKinds::signedNumber: return signedText (v, 2);
        case knobKinds::decibels: return signedText (v, 1) + " dB";
        case knobKinds::frequency:
            // Precision follows size: 9.5 gives "9.50 Hz", 440 gives "440 Hz" and 1500 gives "1.5
            // kHz".
            if (v < 10.0)
                return fixed (v, 2) + " Hz";
            if (v < 1000.0)
                return whole (v) + " Hz";
            return fixed (v / 1000.0, 1) + " kHz";
        case knobKinds::milliseconds:
            return (v < 10.0 ? fixed (v, 1) : whole (v)) + " ms";
        case knobKinds::percent: return whole (v * 100.0) + " %";
        case knobKinds::cents: return whole (v) + " ct";
        case knobKinds::bits: return fixed (v, 1) + " bit";
        case knobKinds::factor: return utf8 ("\xc3\x97") + fixed (v, 1);
        case knobKinds::octaves: return fixed (v, 2) + " oct";
        case knobKinds::noValue: return utf8 ("\xe2\x80\x94");
        default: return fixed (v, 2);
    }
}

// For the tremolo in "IN TIME" the knob range is cut into five equal steps: 0.5 gives step 2, a
// third of a beat, shown as "1/8 T". A knob at exactly 1.0 would give step 5 and is clamped to 4.
juce::String formatKnobValue (int type, int variant, int knob, float knobValue)
{
    // The tremolo's rate in "IN TIME" is a note value, as the tremolo plays it.
    if (type == 4 && variant == 1 && knob == 0)
        return beatName ((float) tremoloBeats[std::clamp ((int) (5.0f * knobValue), 0, 4)]);

    return formatUnitValue (mapKnobValue (type, knob, knobValue),
                            getEffectInfo (type).knobs[clampKnob (knob)].kind);
}

// values must hold numKnobs entries in knob order. For Drive and the role tone, TONE at 0.2 and
// ASYM at 0.6 give 0.4; Drive has no feedback knob, so that role returns the fallback instead of
// dividing by zero.
float averageKnobsOfRole (int type, const float* values, int role, float fallback)
{
    const auto& info = getEffectInfo (type);
    float sum = 0.0f;
    int count = 0;
    for (int k = 0; k < numKnobs; ++k)
    {
        if (info.knobs[k].role == role)
        {
            sum += values[k];
            ++count;
        }
    }
    return count > 0 ? sum / (float) count : fallback;
}

} // namespace brnx
