#include "plugins/korvalen/processor/KorvalenProcessor.h"

#include "plugins/korvalen/presets/SoundText.h"
#include "shared/platform/ParameterValues.h"

#include <cmath>

namespace
{
// Holds the engine's hold flag for the life of a scope, so the audio thread takes a many-value
// change only as a whole.
struct ScopedEngineHold
{
    explicit ScopedEngineHold (krvn::dsp::MorphEngine& e) : engine (e) { engine.hold.exchange (true); }
    ~ScopedEngineHold() { engine.hold.exchange (false); }
    krvn::dsp::MorphEngine& engine;
};

// A stored parameter value that is not finite is treated as one that could not be read.
void dropUnreadableValues (juce::XmlElement& root)
{
    for (auto* param : root.getChildWithTagNameIterator ("PARAM"))
        if (param->hasAttribute ("value") && ! std::isfinite (param->getStringAttribute ("value").getDoubleValue()))
            param->removeAttribute ("value");
}
} // namespace

void KorvalenProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto copy = stateProperties.copyState();
    if (auto xml = copy.createXml())
        copyXmlToBinary (*xml, destData);
    programReport.stateExchanged (presetManager.getCurrentProgramIndex());
}

void KorvalenProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Armed on every way out, a state turned away too: a host may hand its controller this very
    // state next, and must be told a program then.
    const juce::ScopeGuard reportState { [this] { programReport.stateExchanged (presetManager.getCurrentProgramIndex()); } };
    auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || xml->getTagName() != stateProperties.getType().toString())
        return;

    const int previousSeed = engine.seed.load (std::memory_order_relaxed);

    bool hasMorph = false;
    for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        hasMorph = hasMorph || param->getStringAttribute ("id") == "morph";

    dropUnreadableValues (*xml);

    // The whole state reaches the audio thread at once: hold from the replacement to the last step.
    ScopedEngineHold hold (engine);

    stateProperties.replaceStateExactly (juce::ValueTree::fromXml (*xml));
    undoClearRequested.exchange (true);

    if (! hasMorph)
        if (auto* morph = parameters.getParameter ("morph"))
            morph->setValueNotifyingHost (presetManager.getSlot() == 1 ? 1.0f : 0.0f);

    updateOtherSound();

    double origin = (double) stateProperties.get ("autoOrigin", 0.0);
    if (! std::isfinite (origin))
        origin = 0.0;
    engine.autoOrigin.store (origin, std::memory_order_relaxed);

    if (! stateProperties.contains ("seed"))
        stateProperties.set ("seed", previousSeed);
    engine.seed.store ((int) stateProperties.get ("seed"), std::memory_order_relaxed);
}

bool KorvalenProcessor::updateOtherSound()
{
    auto sound = readSoundSettings();
    bool has = false;

    if (auto xml = krvn::presets::parseSoundText (presetManager.getOtherSoundText()))
    {
        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        {
            has = true;
            const double value = param->getStringAttribute ("value").getDoubleValue();
            if (std::isfinite (value))
                krvn::setSoundSetting (sound, param->getStringAttribute ("id"), value);
        }
    }

    {
        const juce::ScopedLock sl (otherSoundLock);
        otherSound = sound;
        hasOtherSound = has;
    }
    const int slot = presetManager.getSlot();
    engine.setOtherSound (sound, slot, has);
    return slot == 1;
}

bool KorvalenProcessor::isUndoableParameter (const juce::AudioProcessorParameter* parameter)
{
    auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter);
    return ranged != nullptr && ranged->getParameterID() != "kick";
}

KorvalenProcessor::UndoSnapshot KorvalenProcessor::captureUndoSnapshot()
{
    UndoSnapshot snapshot;
    for (auto* p : getParameters())
        if (isUndoableParameter (p))
            snapshot.parameterValues.push_back (p->getValue());
    snapshot.savedSlot = presetManager.getSlot();
    snapshot.savedOtherSound = presetManager.getOtherSoundText();
    snapshot.savedPresetName = presetManager.getPresetName();
    snapshot.savedAutoOrigin = engine.autoOrigin.load (std::memory_order_relaxed);
    return snapshot;
}

bool KorvalenProcessor::snapshotsEqual (const UndoSnapshot& a, const UndoSnapshot& b)
{
    if (a.parameterValues.size() != b.parameterValues.size())
        return false;
    for (size_t i = 0; i < a.parameterValues.size(); ++i)
        if (! (a.parameterValues[i] == b.parameterValues[i]))
            return false;
    return a.savedSlot == b.savedSlot && a.savedOtherSound == b.savedOtherSound
           && a.savedPresetName == b.savedPresetName && a.savedAutoOrigin == b.savedAutoOrigin;
}

void KorvalenProcessor::beginUndoGesture()
{
    clearUndoIfRequested();
    if (gestureOpen)
        return;
    pendingSnapshot = captureUndoSnapshot();
    gestureOpen = true;
}

void KorvalenProcessor::endUndoGesture()
{
    if (! gestureOpen)
        return;
    gestureOpen = false;

    if (snapshotsEqual (captureUndoSnapshot(), pendingSnapshot))
        return;

    undoStack.push_back (std::move (pendingSnapshot));
    if (undoStack.size() > (size_t) maxUndoSteps)
        undoStack.erase (undoStack.begin());
    redoStack.clear();
}

void KorvalenProcessor::undo()
{
    clearUndoIfRequested();
    if (undoStack.empty())
        return;
    redoStack.push_back (captureUndoSnapshot());
    const auto snapshot = std::move (undoStack.back());
    undoStack.pop_back();
    applyUndoSnapshot (snapshot);
}

void KorvalenProcessor::redo()
{
    clearUndoIfRequested();
    if (redoStack.empty())
        return;
    undoStack.push_back (captureUndoSnapshot());
    const auto snapshot = std::move (redoStack.back());
    redoStack.pop_back();
    applyUndoSnapshot (snapshot);
}

void KorvalenProcessor::applyUndoSnapshot (const UndoSnapshot& snapshot)
{
    ScopedEngineHold hold (engine);

    size_t i = 0;
    for (auto* p : getParameters())
    {
        if (! isUndoableParameter (p))
            continue;
        if (i < snapshot.parameterValues.size())
        {
            const float target = snapshot.parameterValues[i];
            const float current = p->getValue();
            if (! (current == target))
            {
                p->beginChangeGesture();
                p->setValueNotifyingHost (target);
                p->endChangeGesture();
            }
        }
        ++i;
    }

    presetManager.setSlotState (snapshot.savedSlot, snapshot.savedOtherSound);
    if (presetManager.getPresetName() != snapshot.savedPresetName)
        presetManager.setPresetName (snapshot.savedPresetName);
    setAutoOrigin (snapshot.savedAutoOrigin);
}

void KorvalenProcessor::clearUndoIfRequested()
{
    if (! undoClearRequested.exchange (false))
        return;
    undoStack.clear();
    redoStack.clear();
    gestureOpen = false;
}
