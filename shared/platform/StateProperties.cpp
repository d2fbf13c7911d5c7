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

StateProperties::~StateProperties()
{
    cancelPendingUpdate();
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
    copy.set (name, value);
    writeTreeOrLeaveItBehind();
}

void StateProperties::remove (const juce::Identifier& name)
{
    const juce::ScopedLock sl (lock);
    copy.remove (name);
    writeTreeOrLeaveItBehind();
}

namespace
{
bool onMessageThreadOrWithoutOne()
{
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    return messages == nullptr || messages->isThisTheMessageThread();
}

// The root's properties made those of `properties`, one by one, so each change tells listeners.
void writeProperties (juce::ValueTree& tree, const juce::NamedValueSet& properties)
{
    for (int i = tree.getNumProperties(); --i >= 0;)
        if (const auto name = tree.getPropertyName (i); ! properties.contains (name))
            tree.removeProperty (name, nullptr);
    for (const auto& property : properties)
        tree.setProperty (property.name, property.value, nullptr);
}
} // namespace

void StateProperties::writeTreeOrLeaveItBehind()
{
    // The tree's own timer writes parameter values into it on the message thread, and a change
    // made on another thread meanwhile would walk the tree's listeners at the same moment as
    // that write (JUCE's listener lists are not safe for that): a host's thread leaves the
    // tree to the message thread, which catches it up from the copy.
    if (onMessageThreadOrWithoutOne())
    {
        treeBehind = false;
        writeProperties (parameters.state, copy);
        return;
    }
    treeBehind = true;
    triggerAsyncUpdate();
}

void StateProperties::handleAsyncUpdate()
{
    const juce::ScopedLock sl (lock);
    if (treeBehind)
        writeTreeOrLeaveItBehind();
}

void StateProperties::replaceStateExactly (const juce::ValueTree& stored)
{
    {
        const juce::ScopedLock sl (lock);
        parameters.replaceState (stored);
        copy = propertiesOf (parameters.state);
        treeBehind = false;
    }
    // Parameters are safe to set from any thread; the tree itself is no longer touched.
    setStoredValuesExactly (parameters, stored);
}

juce::ValueTree StateProperties::copyState() const
{
    const juce::ScopedLock sl (lock);
    auto tree = parameters.copyState();
    // A copy of its own, which no other thread sees: the properties as they stand now.
    writeProperties (tree, copy);
    return tree;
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
