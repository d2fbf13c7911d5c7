#pragma once

#include <juce_core/juce_core.h>

// The words of the effect library: display names, knob labels, kinds and roles, variant names,
// menu categories and the value texts. Pure functions, any thread.
namespace brnx
{

namespace knobKinds
{
enum
{
    plain = 0, signedNumber, decibels, frequency, milliseconds, percent, cents, bits, factor,
    octaves, noValue
};
}

namespace knobRoles
{
enum
{
    tone = 0, amount, motion, feedback, none
};
}

struct KnobInfo
{
    const char* label;
    int kind;
    int role;
};

struct EffectInfo
{
    const char* name;
    KnobInfo knobs[4];
};

// Types are clamped to 0..15, knobs to 0..3, categories to 0..5.
const EffectInfo& getEffectInfo (int type);
juce::String effectDisplayName (int type);
juce::String knobLabel (int type, int knob);
int knobRole (int type, int knob);
bool isKnobUsed (int type, int knob);

int numCategories();
juce::String categoryName (int category);
int categorySize (int category);
int categoryType (int category, int index);

// Empty for a type outside 0..15.
juce::String variantName (int type, int variant);
juce::String beatName (float beats);
juce::String formatUnitValue (float value, int kind);
juce::String formatKnobValue (int type, int variant, int knob, float knobValue);

// Mean of the 0..1 values over the knobs of one role, or the fallback when the type has none.
float averageKnobsOfRole (int type, const float* values, int role, float fallback);

} // namespace brnx
