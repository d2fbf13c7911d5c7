#include "shared/platform/StateProperties.h"

#include "shared/platform/ParameterValues.h"

namespace tolvane::platform
{
namespace
{
juce::NamedValueSet propertiesOf (const juce::ValueTree& tree)
{
    juce::NamedValueSet properties;
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        properties.set (name, tree.getProperty (name));
    }
    return properties;
}
} // namespace

StateProperties::StateProperties (juce::AudioProcessorValueTreeState& p)
    : parameters (p), type (p.state.getType()), copy (propertiesOf (p.state))
{
}

juce::var StateProperties::get (const juce::Identifier& name, const juce::var& fallback) const
{
    const juce::ScopedLock sl (lock);
    if (const auto* value = copy.getVarPointer (name))
        return *value;
    return fallback;
}

bool StateProperties::contains (const juce::Identifier& name) const
{
    const juce::ScopedLock sl (lock);
    return copy.contains (name);
}

void StateProperties::set (const juce::Identifier& name, const juce::var& value)
{
    const juce::ScopedLock sl (lock);
    parameters.state.setProperty (name, value, nullptr);
    copy.set (name, value);
}

void StateProperties::remove (const juce::Identifier& name)
{
    const juce::ScopedLock sl (lock);
    parameters.state.removeProperty (name, nullptr);
    copy.remove (name);
}

void StateProperties::replaceStateExactly (const juce::ValueTree& stored)
{
    {
        const juce::ScopedLock sl (lock);
        parameters.replaceState (stored);
        copy = propertiesOf (parameters.state);
    }
    // Parameters are safe to set from any thread; the tree itself is no longer touched.
    setStoredValuesExactly (parameters, stored);
}

juce::ValueTree StateProperties::copyState() const
{
    const juce::ScopedLock sl (lock);
    return parameters.copyState();
}

void StateProperties::addListener (juce::ValueTree::Listener* listener)
{
    const juce::ScopedLock sl (lock);
    parameters.state.addListener (listener);
}

void StateProperties::removeListener (juce::ValueTree::Listener* listener)
{
    const juce::ScopedLock sl (lock);
    parameters.state.removeListener (listener);
}
} // namespace tolvane::platform
