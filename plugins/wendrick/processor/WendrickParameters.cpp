/*
 * Builds the layout from which the parameter tree is constructed: one group per tape, one for the
 * signal deck, one for the Easy controls, and an ungrouped output level. Both tapes go through the
 * same helper and differ only in prefix, labels and defaults. The IDs are a contract: the
 * constructor, the mode switches and the factory presets find parameters by these strings, so an
 * ID changed here has to change there too.
 */
#include "plugins/wendrick/processor/WendrickProcessor.h"

#include "plugins/wendrick/processor/TapeParameterLayout.h"

namespace
{
void addTapeGroup (juce::AudioProcessorValueTreeState::ParameterLayout& layout, char prefix, float delayMs, float rateHz,
                   float pan)
{
    // For 'l' the group ID is "tapel", its name is "Tape L" and the deck's labels start with "L ".
    const juce::String side = juce::String::charToString ((juce::juce_wchar) prefix).toUpperCase();
    auto group = makeParameterGroup ("tape" + juce::String::charToString ((juce::juce_wchar) prefix), "Tape " + side);
    addDeckParameters (*group, prefix, side + " ", delayMs, rateHz, pan);
    layout.add (std::move (group));
}

void addSignalGroup (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    auto group = makeParameterGroup ("signal", "Signal");
    group->addChild (makeFloatParameter (makeParameterId ('s', "drive"), "Signal Drive", { 0.0f, 100.0f, 0.1f }, 0.0f,
                                         makePercentAttributes()));
    group->addChild (makeFloatParameter (makeParameterId ('s', "level"), "Signal Level",
                                         makeSkewedRange (-60.0f, 6.0f, -12.0f, 0.1f), 0.0f, makeDecibelAttributes()));
    group->addChild (makeSwitchParameter (makeParameterId ('s', "invert"), "Signal Phase Invert"));
    group->addChild (makeSwitchParameter (makeParameterId ('s', "mute"), "Signal Mute"));
    layout.add (std::move (group));
}

void addEasyGroup (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    auto group = makeParameterGroup ("easy", "Easy");
    // The raw value is the index into this list and isEasyMode() tests for below 0.5, so Easy has
    // to stay first.
    group->addChild (makeChoiceParameter ("mode", "Mode", { "Easy", "Pro" }, 0));
    group->addChild (makeFloatParameter ("varispeed", "Delay (Easy)", makeSkewedRange (0.0f, 40.0f, 12.0f, 0.01f), 18.0f,
                                         makeMillisecondAttributes()));
    group->addChild (makeFloatParameter ("movement", "Movement", { 0.0f, 100.0f, 0.1f }, 40.0f, makePercentAttributes()));
    group->addChild (makeFloatParameter ("offset", "Offset L/R", { 0.0f, 100.0f, 0.1f }, 50.0f, makePercentAttributes()));
    group->addChild (makeFloatParameter ("rate_trim", "Movement Rate Trim", { -1.0f, 1.0f }, 0.0f));
    group->addChild (makeFloatParameter ("depth_trim", "Movement Depth Trim", { -1.0f, 1.0f }, 0.0f));
    group->addChild (makeFloatParameter ("wow_trim", "Movement Wow Trim", { -100.0f, 100.0f }, 0.0f));
    group->addChild (makeFloatParameter ("flutter_trim", "Movement Flutter Trim", { -100.0f, 100.0f }, 0.0f));
    group->addChild (makeFloatParameter ("r_delay_trim", "R Delay Trim", { -120.0f, 120.0f }, 0.0f));
    // This trim comes on top of the shared rate trim, hence twice its range: a right difference of
    // 1 against a shared trim of -1 needs 2. Depth, wow and flutter follow the same pattern.
    group->addChild (makeFloatParameter ("r_rate_trim", "R Rate Trim", { -2.0f, 2.0f }, 0.0f));
    group->addChild (makeFloatParameter ("r_depth_trim", "R Depth Trim", { -2.0f, 2.0f }, 0.0f));
    group->addChild (makeFloatParameter ("r_wow_trim", "R Wow Trim", { -200.0f, 200.0f }, 0.0f));
    group->addChild (makeFloatParameter ("r_flutter_trim", "R Flutter Trim", { -200.0f, 200.0f }, 0.0f));
    layout.add (std::move (group));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout WendrickProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // The tapes start with different delays and rates and are panned to opposite sides. The order
    // of the add calls also fixes the parameters' order in the processor.
    addTapeGroup (layout, 'l', 18.0f, 0.8f, -100.0f);
    addSignalGroup (layout);
    addTapeGroup (layout, 'r', 23.0f, 1.05f, 100.0f);
    addEasyGroup (layout);
    layout.add (makeFloatParameter ("output", "Output", { -24.0f, 12.0f, 0.1f }, 0.0f, makeDecibelAttributes()));
    return layout;
}
