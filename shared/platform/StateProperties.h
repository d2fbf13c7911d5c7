#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tolvane::platform
{
// The parameter tree's own properties (the loaded preset's name, a view setting), as the message
// thread reads them while a host replaces the whole tree on a thread of its own. Readers get a
// copy kept beside the tree, never the tree being replaced; the lock is held only while a value
// is copied, written, or the tree replaced or copied, so no thread waits long for it.
// Everything that touches the tree's root (its properties, its listeners, a replace or a copy)
// goes through here. Never the audio thread, and never from inside a tree listener's callback:
// the tree's own lock may be held there. A property set on a thread other than the message
// thread reaches the tree itself (and its listeners) on the message thread soon after; readers
// and copies have it at once.
class StateProperties : private juce::AsyncUpdater
{
public:
    explicit StateProperties (juce::AudioProcessorValueTreeState& parameters);
    ~StateProperties() override;

    // Any thread.
    juce::var get (const juce::Identifier& name, const juce::var& fallback = {}) const;
    bool contains (const juce::Identifier& name) const;
    void set (const juce::Identifier& name, const juce::var& value);
    void remove (const juce::Identifier& name);

    // The type of the tree's root, fixed at construction.
    const juce::Identifier& getType() const noexcept { return type; }

    // Replaces the tree by a stored one; then every parameter the stored tree holds a readable
    // value for takes exactly that value (as replaceStateExactly does). Any thread.
    void replaceStateExactly (const juce::ValueTree& stored);
    // A deep copy of the tree with the parameter values flushed into it. Any thread.
    juce::ValueTree copyState() const;

    // Listeners of the tree; their callbacks come on whichever thread changed the tree, and on
    // the message thread for a property set elsewhere.
    void addListener (juce::ValueTree::Listener* listener);
    void removeListener (juce::ValueTree::Listener* listener);

private:
    void writeTreeOrLeaveItBehind();
    void handleAsyncUpdate() override;

    juce::AudioProcessorValueTreeState& parameters;
    const juce::Identifier type;
    mutable juce::CriticalSection lock;
    juce::NamedValueSet copy;
    bool treeBehind = false; // the tree still lacks changes the copy has

    JUCE_DECLARE_NON_COPYABLE (StateProperties)
};
} // namespace tolvane::platform
