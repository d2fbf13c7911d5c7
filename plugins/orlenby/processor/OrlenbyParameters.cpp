/*
 * Builds the host's parameter list and the conversions between parameter values and the text shown
 * for them. makeParameter ties a range, a default and a pair of text functions together; the
 * effect and mix builders fix these for their kind, and createParameterLayout calls them in host
 * order.
 */
#include "plugins/orlenby/processor/OrlenbyParameters.h"

#include <cmath>

float leadingNumber (const juce::String& text)
{
    const float v = text.getFloatValue();
    return std::isfinite (v) ? v : 0.0f;
}

float amountFromText (const juce::String& text)
{
    if (text.trim().startsWithIgnoreCase ("off"))
        return 0.0f;
    return leadingNumber (text);
}

juce::String toneToText (float value)
{
    // The sign is chosen after rounding, so 0.3 shows as "0" and not as "+0".
    const int rounded = juce::roundToInt (value);
    return rounded > 0 ? "+" + juce::String (rounded) : juce::String (rounded);
}

juce::String amountToText (float value)
{
    // Anything below 0.5 shows as "off", which amountFromText reads back as 0.
    return value < 0.5f ? juce::String ("off") : juce::String (juce::roundToInt (value));
}

juce::String mixToText (float value)
{
    return juce::String (juce::roundToInt (value)) + " %";
}

juce::String outputToText (float value)
{
    // Keep a value that rounds to zero from showing as "-0.0 dB".
    const float shown = std::abs (value) < 0.05f ? 0.0f : value;
    return juce::String (shown, 1) + " dB";
}

namespace
{
std::unique_ptr<juce::AudioParameterFloat> makeParameter (const juce::String& id, const juce::String& name,
                                                          juce::NormalisableRange<float> range, float defaultValue,
                                                          const juce::String& label,
                                                          std::function<juce::String (float)> toText,
                                                          std::function<float (const juce::String&)> fromText)
{
    // JUCE also hands the text function a maximum length; it is ignored, so the texts come out
    // whole.
    auto attributes = juce::AudioParameterFloatAttributes()
                          .withLabel (label)
                          .withStringFromValueFunction ([toText] (float v, int) { return toText (v); })
                          .withValueFromStringFunction (std::move (fromText));
    // The 1 is JUCE's version hint for the parameter id.
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name, range, defaultValue,
                                                        attributes);
}
} // namespace

std::unique_ptr<juce::AudioParameterFloat> makeEffectParameter (const juce::String& id, const juce::String& name)
{
    return makeParameter (id, name, { 0.0f, 100.0f, 1.0f }, 0.0f, {}, amountToText, amountFromText);
}

std::unique_ptr<juce::AudioParameterFloat> makeMixParameter (const juce::String& id, const juce::String& name)
{
    return makeParameter (id, name, { 0.0f, 100.0f, 1.0f }, 100.0f, "%", mixToText, leadingNumber);
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    // The first ten follow the order of soundParameterIds, with "output" last. Saved states and
    // presets name a parameter by its id, so an id has to stay as it is, while the displayed name
    // is free to differ: "slap" is shown as "Echo".
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (makeParameter ("tone", "Tone", { -50.0f, 50.0f, 1.0f }, 0.0f, {}, toneToText, leadingNumber));
    layout.add (makeEffectParameter ("drive", "Drive"));
    layout.add (makeEffectParameter ("comp", "Comp"));
    layout.add (makeEffectParameter ("chorus", "Chorus"));
    layout.add (makeEffectParameter ("double", "Double"));
    layout.add (makeEffectParameter ("slap", "Echo"));
    layout.add (makeEffectParameter ("space", "Space"));
    layout.add (makeMixParameter ("comp_mix", "Comp Mix"));
    layout.add (makeMixParameter ("echo_mix", "Echo Mix"));
    layout.add (makeMixParameter ("space_mix", "Space Mix"));
    layout.add (makeParameter ("output", "Output", { -18.0f, 18.0f, 0.1f }, 0.0f, "dB", outputToText, leadingNumber));
    return layout;
}
