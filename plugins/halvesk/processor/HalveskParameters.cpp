/*
 * Builds the parameter layout of the Halvesk processor: one group for each deck, one for the easy
 * controls, then spread and output outside the groups. The factory presets and the editor's tests
 * find parameters by the ids given here, so an id cannot be changed in one place alone.
 */
#include "plugins/halvesk/processor/HalveskProcessor.h"

#include "plugins/wendrick/processor/TapeParameterLayout.h"

namespace
{
void addDeckGroup (juce::AudioProcessorValueTreeState::ParameterLayout& layout, char prefix, float delayMs, float rateHz)
{
    const bool signal = prefix == 'a';
    // The prefix becomes part of the group's id: 'a' gives "decka" and 'b' gives "deckb".
    auto group = makeParameterGroup ("deck" + juce::String::charToString ((juce::juce_wchar) prefix),
                                     signal ? "Deck A (Signal)" : "Deck B (Double)");
    addDeckParameters (*group, prefix, signal ? "A " : "B ", delayMs, rateHz, 0.0f);
    // The layout takes over the group, so it has to be filled before it is moved.
    layout.add (std::move (group));
}

void addEasyGroup (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    auto group = makeParameterGroup ("easy", "Easy");
    group->addChild (makeChoiceParameter ("mode", "Mode", { "Easy", "Pro" }, 0));
    // The id says varispeed, but the value is a delay in milliseconds.
    group->addChild (makeFloatParameter ("varispeed", "Delay (Easy)", makeSkewedRange (0.0f, 40.0f, 12.0f, 0.01f), 18.0f,
                                         makeMillisecondAttributes()));
    group->addChild (makeFloatParameter ("movement", "Movement", { 0.0f, 100.0f, 0.1f }, 40.0f, makePercentAttributes()));
    group->addChild (makeFloatParameter ("rate_trim", "Movement Rate Trim", { -1.0f, 1.0f }, 0.0f));
    group->addChild (makeFloatParameter ("depth_trim", "Movement Depth Trim", { -1.0f, 1.0f }, 0.0f));
    group->addChild (makeFloatParameter ("wow_trim", "Movement Wow Trim", { -100.0f, 100.0f, 0.1f }, 0.0f));
    group->addChild (makeFloatParameter ("flutter_trim", "Movement Flutter Trim", { -100.0f, 100.0f, 0.1f }, 0.0f));
    layout.add (std::move (group));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout HalveskProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // Deck A starts without delay and deck B at 18 ms, the same as the easy delay's default.
    addDeckGroup (layout, 'a', 0.0f, 0.5f);
    addDeckGroup (layout, 'b', 18.0f, 0.8f);
    addEasyGroup (layout);
    layout.add (makeFloatParameter ("spread", "Stereo Spread", { 0.0f, 100.0f, 0.1f }, 0.0f, makePercentAttributes()));
    layout.add (makeFloatParameter ("output", "Output", { -24.0f, 12.0f, 0.1f }, 0.0f, makeDecibelAttributes()));
    return layout;
}
