/*
 * Moves the whole sound between the parameters and three outside forms: undo snapshots, the host's
 * state block, and preset text or files. Calls that replace the sound are bracketed by an undo
 * gesture, which compares the values before and after and keeps one step if they differ. Host
 * state goes through the value tree: saving adds the side settings as properties of a copy, and
 * restoring sets the parameters before it reads those properties back. The preset name and program
 * number share a lock there, while the other side settings are single atomics.
 */
#include <cmath>

#include "plugins/quenbry/processor/QuenbryProcessor.h"
#include "plugins/quenbry/presets/QuenbryPresets.h"
#include "shared/platform/ParameterValues.h"
#include "shared/platform/PresetFiles.h"

namespace
{
// Indexed by reply row and used as the suffix of the saved mute_ and solo_ properties, so the
// order must match rowMuted and rowSoloed. A renamed entry no longer finds its value in older
// states.
const char* const rowNames[] = { "shuffle", "reverse", "pitch", "stretch", "shape" };

// Leading decimal digits, 0 when there are none.
int leadingInteger (const juce::String& text)
{
    int value = 0;
    for (auto c : text)
    {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (int) (c - '0');
        // Keeps a long run of digits from overflowing: value is at most 100000 before a step, so
        // it can reach 1000009 and no more. The caller then drops it as above 127.
        if (value > 100000)
            break;
    }
    return value;
}
} // namespace

// Undo ----------------------------------------------------------------------------------------

bool QuenbryProcessor::isUndoableParameter (const juce::AudioProcessorParameter& parameter)
{
    // Freeze and forget stay out of the snapshots, so an undo step neither records nor switches
    // them.
    const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (&parameter);
    return ranged != nullptr && ranged->getParameterID() != "freeze" && ranged->getParameterID() != "forget";
}

QuenbryProcessor::ParameterSnapshot QuenbryProcessor::captureParameterSnapshot() const
{
    // The values are normalised and carry no ids. Position is their one link to a parameter, so
    // capture and apply must walk the same list with the same filter.
    ParameterSnapshot snapshot;
    for (auto* parameter : getParameters())
        if (isUndoableParameter (*parameter))
            snapshot.push_back (parameter->getValue());
    return snapshot;
}

void QuenbryProcessor::applyParameterSnapshot (const ParameterSnapshot& snapshot)
{
    // Advances on undoable parameters alone, to stay in step with the capture. A snapshot that is
    // too short leaves the remaining parameters as they are.
    size_t i = 0;
    for (auto* parameter : getParameters())
        if (isUndoableParameter (*parameter) && i < snapshot.size())
            parameter->setValueNotifyingHost (snapshot[i++]);
}

void QuenbryProcessor::beginUndoGesture()
{
    // The first begin wins and gestures do not nest: an inner end closes the gesture, and the
    // outer end then does nothing.
    if (gestureOpen)
        return;
    pendingSnapshot = captureParameterSnapshot();
    gestureOpen = true;
}

void QuenbryProcessor::endUndoGesture()
{
    if (! gestureOpen)
        return;
    gestureOpen = false;
    const auto now = captureParameterSnapshot();
    bool same = now.size() == pendingSnapshot.size();
    for (size_t i = 0; same && i < now.size(); ++i)
        same = now[i] == pendingSnapshot[i]; // a NaN never equals, so it counts as a change
    // A gesture that changed nothing must leave before the redo stack is cleared, or a mere click
    // would lose the redo steps.
    if (same)
        return;
    undoStack.push_back (pendingSnapshot);
    // The 101st step pushes out the oldest. Undo and redo move one step across for each one taken,
    // so they cannot grow the history past this.
    if (undoStack.size() > 100)
        undoStack.erase (undoStack.begin());
    redoStack.clear();
}

void QuenbryProcessor::undo()
{
    if (undoStack.empty())
        return;
    // The present values are saved before they are overwritten. After a change from A to B, undo
    // puts B on the redo stack and applies A; redo then puts A back and applies B.
    redoStack.push_back (captureParameterSnapshot());
    applyParameterSnapshot (undoStack.back());
    undoStack.pop_back();
}

void QuenbryProcessor::redo()
{
    if (redoStack.empty())
        return;
    undoStack.push_back (captureParameterSnapshot());
    applyParameterSnapshot (redoStack.back());
    redoStack.pop_back();
}

// Host state --------------------------------------------------------------------------------

void QuenbryProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // copyState and replaceState hold the value tree state's own lock while they work.
    auto copy = parameters.copyState();

    // Becomes a list such as "7=mix,64=freeze". Ids are written instead of indices, so a saved map
    // does not depend on the parameter order.
    juce::String midi;
    const auto& all = getParameters();
    for (int controller = 0; controller < 128; ++controller)
    {
        const int index = learnMap[(size_t) controller].load();
        if (index < 0 || index >= all.size())
            continue;
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (all[index]))
        {
            if (midi.isNotEmpty())
                midi << ",";
            midi << controller << "=" << ranged->getParameterID();
        }
    }

    // A tree restored from a state already carries these; take them off so they are written
    // again in their own order.
    for (const auto* name : { "version", "hood", "look", "midi", "freezeNote", "preset", "program" })
        copy.removeProperty (name, nullptr);
    for (const auto* row : rowNames)
    {
        copy.removeProperty (juce::String ("mute_") + row, nullptr);
        copy.removeProperty (juce::String ("solo_") + row, nullptr);
    }

    copy.setProperty ("version", "1.0", nullptr);
    copy.setProperty ("hood", hoodOpen.load(), nullptr);
    copy.setProperty ("look", lookIndex.load(), nullptr);
    copy.setProperty ("midi", midi, nullptr);
    copy.setProperty ("freezeNote", freezeNote.load(), nullptr);
    {
        const std::lock_guard<std::mutex> lock (presetNameLock);
        copy.setProperty ("preset", currentPresetName, nullptr);
        copy.setProperty ("program", currentProgram.load(), nullptr);
    }
    for (int row = 0; row < qnby::dsp::numReplyRows; ++row)
    {
        copy.setProperty (juce::String ("mute_") + rowNames[row], rowMuted[(size_t) row].load(), nullptr);
        copy.setProperty (juce::String ("solo_") + rowNames[row], rowSoloed[(size_t) row].load(), nullptr);
    }

    if (const auto xml = copy.createXml())
        copyXmlToBinary (*xml, destData);
}

void QuenbryProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Both checks come before the first write, so a foreign or unreadable block leaves the present
    // state whole.
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || xml->getTagName() != parameters.state.getType().toString())
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    // A value that is not a number would pass straight into its parameter: such a parameter
    // takes its default instead.
    for (auto child : tree)
    {
        if (! child.hasType ("PARAM"))
            continue;
        const auto value = (double) child.getProperty ("value", 0.0);
        if (! std::isfinite (value))
        {
            // The tree holds plain values and getDefaultValue is normalised, hence the conversion.
            // An id that matches no parameter is left alone.
            if (auto* parameter = parameters.getParameter (child.getProperty ("id").toString()))
                child.setProperty ("value", parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);
        }
    }
    tolvane::platform::replaceStateExactly (parameters, tree);

    hoodOpen.store ((bool) tree.getProperty ("hood", true));
    lookIndex.store (juce::jlimit (0, 2, (int) tree.getProperty ("look", 0)));

    // The saved list names assigned controllers and no others, so old assignments would survive
    // without this reset.
    for (auto& entry : learnMap)
        entry.store (-1);
    for (const auto& item : juce::StringArray::fromTokens (tree.getProperty ("midi", "").toString(), ",", ""))
    {
        const int equals = item.indexOfChar ('=');
        const auto number = leadingInteger (equals >= 0 ? item.substring (0, equals) : item);
        const auto id = equals >= 0 ? item.substring (equals + 1) : juce::String();
        const int index = findParameterIndex (id);
        // "200=mix" is dropped for its number and an unknown id for its index. If a controller
        // appears twice, the later entry stands.
        if (index >= 0 && number >= 0 && number <= 127)
            learnMap[(size_t) number].store (index);
    }
    freezeNote.store ((int) tree.getProperty ("freezeNote", -1));
    {
        const std::lock_guard<std::mutex> lock (presetNameLock);
        currentPresetName = tree.getProperty ("preset", "Conversation").toString();
        // Stores the number without loading the program, since the parameter values have already
        // come from the tree.
        currentProgram.store (juce::jlimit (0, getNumPrograms() - 1, (int) tree.getProperty ("program", 0)));
    }
    for (int row = 0; row < qnby::dsp::numReplyRows; ++row)
    {
        rowMuted[(size_t) row].store ((bool) tree.getProperty (juce::String ("mute_") + rowNames[row], false));
        rowSoloed[(size_t) row].store ((bool) tree.getProperty (juce::String ("solo_") + rowNames[row], false));
    }

    // Runs after the restore, so a state saved with forget on does not bring it back on.
    if (auto* forget = parameters.getParameter ("forget"))
        forget->setValueNotifyingHost (0.0f);
}

// Sound exchange and preset files -------------------------------------------------------------

juce::String QuenbryProcessor::getSoundAsText()
{
    return qnby::presets::presetToText (parameters);
}

bool QuenbryProcessor::pasteSound (const juce::String& text)
{
    // A paste that changes no value adds no undo step. The preset name is not in the snapshot, so
    // undo leaves "pasted sound" in place.
    beginUndoGesture();
    const bool ok = qnby::presets::applyPresetText (parameters, text);
    endUndoGesture();
    if (ok)
        setCurrentPresetName ("pasted sound");
    return ok;
}

bool QuenbryProcessor::savePresetFile (const juce::File& file)
{
    if (! qnby::presets::writePresetFile (parameters, file))
        return false;
    setCurrentPresetName (tolvane::platform::presetNameFromFile (file));
    return true;
}

bool QuenbryProcessor::loadPresetFile (const juce::File& file)
{
    beginUndoGesture();
    const bool ok = qnby::presets::readPresetFile (parameters, file);
    // Must come before the early return: a gesture left open would make the next begin do nothing,
    // and its step would start from these old values.
    endUndoGesture();
    if (! ok)
        return false;
    setCurrentPresetName (tolvane::platform::presetNameFromFile (file));
    notifyHostProgramChanged();
    return true;
}

void QuenbryProcessor::selectProgram (int index)
{
    beginUndoGesture();
    setCurrentProgram (index);
    endUndoGesture();
    notifyHostProgramChanged();
}

void QuenbryProcessor::notifyHostProgramChanged()
{
    // Fresh change details have every flag off, so listeners are told of the program and not of
    // latency or parameter info.
    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true));
}
