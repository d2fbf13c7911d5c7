/*
 * Defines what the host can automate: two switches and one value per slot and knob. The processor
 * finds the slot values through the same id function that names them here, so layout and lookup
 * agree.
 */
#include "plugins/brannix_morvel/processor/MorvelParameters.h"

namespace morvel
{

juce::String slotValueParamId (int slot, int knob)
{
    // Slot 0 and knob 3 give "s1v4". Saved parameter values are matched by id, so changing the
    // format would orphan them.
    return "s" + juce::String (slot + 1) + "v" + juce::String (knob + 1);
}

juce::AudioProcessorValueTreeState::ParameterLayout
    createParameterLayout (std::function<juce::String (int slot, int knob, float value)> textForSlotValue)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "roll", 1 }, "Roll", false));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "mutate", 1 }, "Mutate", false));

    const auto separator = juce::String::fromUTF8 (" \xc2\xb7 Value ");
    for (int slot = 0; slot < 6; ++slot)
    {
        for (int knob = 0; knob < 4; ++knob)
        {
            // Slot and knob are captured by value because the host asks for texts long after these
            // loops have ended.
            auto attributes = juce::AudioParameterFloatAttributes().withStringFromValueFunction (
                [textForSlotValue, slot, knob] (float value, int) { return textForSlotValue (slot, knob, value); });
            layout.add (std::make_unique<juce::AudioParameterFloat> (
                juce::ParameterID { slotValueParamId (slot, knob), 1 },
                "Slot " + juce::String (slot + 1) + separator + juce::String (knob + 1),
                juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f, attributes));
        }
    }
    return layout;
}

} // namespace morvel
