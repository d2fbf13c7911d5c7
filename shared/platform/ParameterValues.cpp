/*
 * Moves parameter values between plain units, normalised 0 to 1 and stored trees or XML. Restoring
 * host state decodes the chunk, checks its root type, repairs unreadable numbers, replaces the
 * tree and then sets the exact values, in that order. A refused chunk stops before the first
 * change to the parameters. Restoring does not call keepAbsentValues, so a caller that wants
 * missing parameters kept must call it on the tree beforehand.
 */
#include "shared/platform/ParameterValues.h"

#include "shared/platform/StateProperties.h"

#include <algorithm>
#include <cmath>

namespace tolvane::platform
{
void setPlainValueNotifyingHost (juce::RangedAudioParameter& parameter, float plainValue)
{
    auto& range = parameter.getNormalisableRange();
    parameter.beginChangeGesture();
    // Snapping comes before normalising: in a linear range of 0 to 10 with step 0.5, 3.3 becomes
    // 3.5 and the host receives 0.35.
    parameter.setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (plainValue)));
    parameter.endChangeGesture();
}

float plainValueOf (const juce::RangedAudioParameter& parameter)
{
    auto& range = parameter.getNormalisableRange();
    // The raw value is limited first because convertFrom0to1 expects 0 to 1. In a linear range of
    // 0 to 10 with step 0.5, a raw 0.33 gives 3.3 and then 3.5.
    return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter.getValue())));
}

ParameterValueList readParameterValues (const juce::XmlElement& root, const juce::String& childTag,
                                        const juce::String& idAttribute, const juce::String& valueAttribute)
{
    ParameterValueList values;

    for (auto* child : root.getChildIterator())
    {
        if (! child->getTagName().equalsIgnoreCase (childTag))
            continue;

        auto id = child->getStringAttribute (idAttribute);
        auto value = child->getDoubleAttribute (valueAttribute, 0.0);
        // Skipped before the search, so a bad later entry also leaves an earlier good one for the
        // same ID in place.
        if (! std::isfinite (value))
            continue;

        // Entries a=1, b=2, a=3 give (a, 3), (b, 2): the value is the last one, the position the
        // first.
        auto existing = std::find_if (values.begin(), values.end(), [&] (auto& v) { return v.first == id; });
        if (existing != values.end())
            existing->second = (float) value;
        else
            values.emplace_back (id, (float) value);
    }

    return values;
}

void keepReadableValues (juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters)
{
    // A ValueTree is a handle to shared data, so changes made through this copy reach the caller's
    // state.
    for (auto child : state)
    {
        if (! child.hasType ("PARAM") || ! child.hasProperty ("value"))
            continue;

        if (std::isfinite ((double) child.getProperty ("value")))
            continue;

        // Tree values are in plain units, so the current normalised value is converted before it
        // is stored.
        if (auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameters.getParameter (child.getProperty ("id").toString())))
            child.setProperty ("value", p->convertFrom0to1 (p->getValue()), nullptr);
        else
            child.removeProperty ("value", nullptr);
    }
}

void keepAbsentValues (juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters)
{
    for (auto* parameter : parameters.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        // The processor may own parameters that this tree state does not manage. Looking the ID up
        // and comparing pointers leaves those out, and an ID already in the state is not added
        // twice.
        if (ranged == nullptr || parameters.getParameter (ranged->paramID) != ranged
            || state.getChildWithProperty ("id", ranged->paramID).isValid())
            continue;

        juce::ValueTree kept ("PARAM");
        kept.setProperty ("id", ranged->paramID, nullptr);
        kept.setProperty ("value", ranged->convertFrom0to1 (ranged->getValue()), nullptr);
        state.appendChild (kept, nullptr);
    }
}

void replaceStateExactly (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& state)
{
    parameters.replaceState (state);
    setStoredValuesExactly (parameters, state);
}

// Works from the stored tree and not from the parameters' own, which the replace may have left at
// a different raw value.
void setStoredValuesExactly (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& state)
{
    for (const auto& child : state)
    {
        if (! child.hasType ("PARAM") || ! child.hasProperty ("value"))
            continue;

        const auto stored = (double) child.getProperty ("value");
        auto* parameter = parameters.getParameter (child.getProperty ("id").toString());
        if (parameter == nullptr || ! std::isfinite (stored))
            continue;

        // The value is normalised without snapping it here first, so the parameter's own
        // conversion alone decides the result.
        const auto exact = parameter->convertTo0to1 ((float) stored);
        // A switch at raw 0.27 with a stored 0 gives exact 0, so it is set. Equal values are
        // skipped and the host hears nothing about them.
        if (parameter->getValue() != exact)
            parameter->setValueNotifyingHost (exact);
    }
}

void writeParameterState (juce::AudioProcessorValueTreeState& parameters, juce::MemoryBlock& destination)
{
    auto state = parameters.copyState();
    if (auto xml = state.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destination);
}

void writeParameterState (StateProperties& properties, juce::MemoryBlock& destination)
{
    auto state = properties.copyState();
    if (auto xml = state.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destination);
}

namespace
{
// The stored tree of a host chunk, ready to replace the current one; invalid when refused.
juce::ValueTree readableStoredState (juce::AudioProcessorValueTreeState& parameters, const juce::Identifier& type,
                                     const void* data, int sizeInBytes)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
    // Compared before the tree is built, so another type's chunk costs only the decoding. Data
    // that is not JUCE's binary XML gives null and is refused as well.
    if (xml == nullptr || xml->getTagName() != type.toString())
        return {};

    auto tree = juce::ValueTree::fromXml (*xml);
    keepReadableValues (tree, parameters);
    return tree;
}
} // namespace

bool readParameterState (juce::AudioProcessorValueTreeState& parameters, const void* data, int sizeInBytes)
{
    const auto tree = readableStoredState (parameters, parameters.state.getType(), data, sizeInBytes);
    if (! tree.isValid())
        return false;

    replaceStateExactly (parameters, tree);
    return true;
}

bool readParameterState (StateProperties& properties, juce::AudioProcessorValueTreeState& parameters,
                         const void* data, int sizeInBytes)
{
    // The expected type comes from properties; parameters only supply current values for
    // unreadable entries.
    const auto tree = readableStoredState (parameters, properties.getType(), data, sizeInBytes);
    if (! tree.isValid())
        return false;

    properties.replaceStateExactly (tree);
    return true;
}
} // namespace tolvane::platform
