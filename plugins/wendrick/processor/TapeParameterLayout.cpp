/*
 * Builds the parameters of a tape deck from small factories: a skewed range, text attributes and
 * an ID go into a float, choice or switch parameter, which a group then owns. addDeckParameters
 * puts these together for one deck, and its IDs are the ones getDeckParameters looks up later.
 */
#include "plugins/wendrick/processor/TapeParameterLayout.h"

#include "plugins/wendrick/processor/ValueTexts.h"

juce::String makeParameterId (char prefix, const juce::String& name)
{
    // Prefix 'L' and name "delay" give "L_delay". Saved states and preset files refer to
    // parameters by these IDs, so a change here would cut them off from their values.
    return juce::String::charToString ((juce::juce_wchar) prefix) + "_" + name;
}

juce::NormalisableRange<float> makeSkewedRange (float start, float end, float centre, float interval)
{
    juce::NormalisableRange<float> range (start, end, interval);
    // Puts centre at the middle of the knob's travel, so it must lie strictly between start and
    // end. For 0 to 120 with centre 20, position 0.5 reads 20 and the lower values get finer
    // control.
    range.setSkewForCentre (centre);
    return range;
}

namespace
{
juce::AudioParameterFloatAttributes makeAttributes (const juce::String& label, juce::String (*toText) (float))
{
    // toText is a plain function pointer copied into the lambda, so the parameter can call it at
    // any later time. The host's maximum text length is ignored.
    return juce::AudioParameterFloatAttributes()
        .withLabel (label)
        .withStringFromValueFunction ([toText] (float value, int) { return toText (value); });
}
} // namespace

juce::AudioParameterFloatAttributes makePercentAttributes() { return makeAttributes ("%", percentToText); }
juce::AudioParameterFloatAttributes makeDecibelAttributes() { return makeAttributes ("dB", decibelsToText); }
juce::AudioParameterFloatAttributes makeMillisecondAttributes() { return makeAttributes ("ms", millisecondsToText); }
juce::AudioParameterFloatAttributes makeRateAttributes() { return makeAttributes ("Hz", rateToText); }
juce::AudioParameterFloatAttributes makeFrequencyAttributes() { return makeAttributes ("Hz", frequencyToText); }
juce::AudioParameterFloatAttributes makePanAttributes() { return makeAttributes ({}, panToText); }

const juce::StringArray& getShapeChoices()
{
    // The order is a contract: the stored value is the index, and RandomDraws::shape returns 0, 1
    // or 2 for these entries. Reordering them would change the sound of saved states.
    static const juce::StringArray choices { "Sine", "Triangle", "Random" };
    return choices;
}

std::unique_ptr<juce::AudioParameterFloat> makeFloatParameter (const juce::String& id, const juce::String& name,
                                                                juce::NormalisableRange<float> range, float defaultValue,
                                                                const juce::AudioParameterFloatAttributes& attributes)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name, range, defaultValue, attributes);
}

std::unique_ptr<juce::AudioParameterChoice> makeChoiceParameter (const juce::String& id, const juce::String& name,
                                                                  const juce::StringArray& choices, int defaultIndex)
{
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, choices, defaultIndex);
}

std::unique_ptr<juce::AudioParameterBool> makeSwitchParameter (const juce::String& id, const juce::String& name)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, false);
}

std::unique_ptr<juce::AudioProcessorParameterGroup> makeParameterGroup (const juce::String& id, const juce::String& name)
{
    return std::make_unique<juce::AudioProcessorParameterGroup> (id, name, " | ");
}

void addDeckParameters (juce::AudioProcessorParameterGroup& group, char prefix, const juce::String& displayPrefix,
                        float defaultDelayMs, float defaultRateHz, float defaultPan)
{
    // Both lambdas serve this call alone, so holding displayPrefix by reference is enough.
    const auto id = [prefix] (const char* name) { return makeParameterId (prefix, name); };
    const auto name = [&displayPrefix] (const char* base) { return displayPrefix + base; };

    // The 0.01 ms step matches the rounding of the right delay in computeEasyMacro. Delay, rate
    // and pan take their defaults from the caller, so two decks can start out different.
    group.addChild (makeFloatParameter (id ("delay"), name ("Delay"), makeSkewedRange (0.0f, 120.0f, 20.0f, 0.01f),
                                        defaultDelayMs, makeMillisecondAttributes()));
    // Repeated in getEasyRateRange; change both together.
    group.addChild (makeFloatParameter (id ("rate"), name ("Osc Rate"), makeSkewedRange (0.0f, 3.0f, 0.6f, 0.001f),
                                        defaultRateHz, makeRateAttributes()));
    // Repeated in getEasyDepthRange; change both together.
    group.addChild (makeFloatParameter (id ("depth"), name ("Osc Depth"), makeSkewedRange (0.0f, 20.0f, 3.0f, 0.001f), 0.0f,
                                        makeMillisecondAttributes()));
    group.addChild (makeFloatParameter (id ("wow"), name ("Wow"), { 0.0f, 100.0f, 0.1f }, 0.0f, makePercentAttributes()));
    group.addChild (makeFloatParameter (id ("flutter"), name ("Flutter"), { 0.0f, 100.0f, 0.1f }, 0.0f, makePercentAttributes()));
    group.addChild (makeFloatParameter (id ("drive"), name ("Drive"), { 0.0f, 100.0f, 0.1f }, 0.0f, makePercentAttributes()));
    // The default is the lowest setting, the same 20 Hz that RandomDraws::lowCut returns half of
    // the time.
    group.addChild (makeFloatParameter (id ("lowcut"), name ("Low Cut"), makeSkewedRange (20.0f, 600.0f, 100.0f, 1.0f), 20.0f,
                                        makeFrequencyAttributes()));
    group.addChild (makeFloatParameter (id ("highcut"), name ("High Cut"), makeSkewedRange (2000.0f, 20000.0f, 8000.0f, 10.0f),
                                        20000.0f, makeFrequencyAttributes()));
    group.addChild (makeFloatParameter (id ("level"), name ("Level"), makeSkewedRange (-60.0f, 6.0f, -12.0f, 0.1f), 0.0f,
                                        makeDecibelAttributes()));
    // Whole steps from -100 to 100, which makeDeckSettings scales to -1 to 1.
    group.addChild (makeFloatParameter (id ("pan"), name ("Pan"), { -100.0f, 100.0f, 1.0f }, defaultPan, makePanAttributes()));
    group.addChild (makeSwitchParameter (id ("invert"), name ("Phase Invert")));
    group.addChild (makeSwitchParameter (id ("mute"), name ("Mute")));
    // Its raw value is the choice index as a float, which makeDeckSettings rounds back to an int;
    // 0 is "Sine".
    group.addChild (makeChoiceParameter (id ("shape"), name ("Osc Shape"), getShapeChoices(), 0));
}
