// MorvelProcessor: host state, factory programs, preset files and the clipboard.

#include "plugins/brannix_morvel/processor/MorvelProcessor.h"

#include "plugins/brannix_morvel/processor/RackLockGuard.h"
#include "plugins/brannix_morvel/processor/FactoryPrograms.h"
#include "plugins/brannix_morvel/processor/MorvelPresetFiles.h"
#include "plugins/brannix_morvel/processor/RackXml.h"
#include "shared/platform/PresetFiles.h"

namespace morvel
{

namespace
{
// Each kind of document has its own root tag, and the readers compare it before anything else.
// Text copied as a patch is therefore refused as a preset file, and the reverse. Renaming a tag
// makes documents stored under the old one unreadable.
const juce::Identifier stateType ("MorvelState");
const juce::String presetTag = "MorvelPreset";
const juce::String patchTag = "MorvelPatch";
} // namespace

// Property names and the "Rack" child must match what setStateInformation looks up. Unlike presets
// and patches, the host state keeps mute and solo, hence the true passed to writeRack.
void MorvelProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto s = getSettings();
    juce::ValueTree state (stateType);
    state.setProperty ("version", "1.1", nullptr);
    state.setProperty ("look", look.load(), nullptr);
    state.setProperty ("hood", hoodOpen.load(), nullptr);
    state.setProperty ("heatMode", s.heatMode, nullptr);
    state.setProperty ("keepLockedFx", s.keepLockedFx, nullptr);
    state.setProperty ("keepLockedValues", s.keepLockedValues, nullptr);
    state.setProperty ("keepOrder", s.keepOrder, nullptr);
    state.setProperty ("glide", (double) s.glide, nullptr);
    state.setProperty ("tail", (double) s.tail, nullptr);
    state.setProperty ("preset", getPresetName(), nullptr);
    state.appendChild (writeRack (getRack(), true), nullptr);

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);

    programReport.stateExchanged (presetIndex.load());
}

// Everything that can be refused is parsed into locals first; only then are view state, settings,
// rack, parameters and program index replaced, in that order. The guard is declared first and so
// runs last, which means it reports the new presetIndex after a load and the old one after a
// refusal.
void MorvelProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Armed on every way out, a state turned away too: a host may hand its controller this very
    // state next, and must be told a program then.
    const juce::ScopeGuard reportState { [this] { programReport.stateExchanged (presetIndex.load()); } };
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr)
        return;
    const auto state = juce::ValueTree::fromXml (*xml);
    if (! state.isValid() || ! state.hasType (stateType))
        return;

    RackState loaded;
    if (! readRack (state.getChildWithName ("Rack"), loaded))
        return; // nothing at all changes, not even the view state

    look = juce::jlimit (0, 2, (int) readFiniteNumber (state, "look", 0.0));
    hoodOpen = state.hasProperty ("hood") ? (bool) state.getProperty ("hood") : true;

    Settings s;
    // Clamped while still a double, so a huge number never reaches the cast. 9 becomes 4, and -0.5
    // is cut to 0.
    s.heatMode = (int) juce::jlimit (-1.0, 4.0, readFiniteNumber (state, "heatMode", 0.0));
    s.keepLockedFx = state.hasProperty ("keepLockedFx") ? (bool) state.getProperty ("keepLockedFx") : true;
    s.keepLockedValues = state.hasProperty ("keepLockedValues") ? (bool) state.getProperty ("keepLockedValues") : true;
    s.keepOrder = state.hasProperty ("keepOrder") ? (bool) state.getProperty ("keepOrder") : false;
    s.glide = (float) readFiniteNumber (state, "glide", 1.5);
    s.tail = (float) readFiniteNumber (state, "tail", 4.0);
    // The settings go in before the rack, because commitRack below is given settings.glide and
    // should get the loaded value.
    setSettings (s);
    const auto name = state.getProperty ("preset", juce::String()).toString();

    // Lives until the function returns, so it spans both the rack swap and the parameter write
    // that follows it; loadFactoryProgram holds it over the same two steps.
    const SlotParameterHold hold (slotParameterWrites);
    {
        // Rack, heat, name and the load request change under one lock, so a reader that takes it
        // sees the old sound or the new one, not a mixture.
        const RackLockGuard lock (rackLock);
        // Done on the local copy before it is assigned, so the shared rack receives its slots with
        // the new serials already in place.
        assignNewSerials (loaded);
        rack = loaded;
        lastHeat = loaded.heat;
        presetName = name;
        engineLoadRequested = true;
        // A loaded state is no undo step: snapshots still waiting for the message thread go too.
        numPendingSnapshots = 0;
        ++stateLoads;
        commitRack (valuesChanged, settings.glide);
        // Cleared with the name under the lock, so the window never reads the loaded sound as edited.
        modified = false;
    }
    // The host reads every parameter as soon as this returns, on whichever thread it called.
    writeRackToParameters (AbsentSlots::reset);
    // The lock was released before the parameters were written, so an edit mark set in between is
    // wiped here as well.
    modified = false;

    const int program = findFactoryProgram (name);
    // A name that belongs to no factory program leaves a negative index here, while currentProgram
    // stays on the last factory program.
    presetIndex = program;
    if (program >= 0)
        currentProgram = program;

    if (onMessageThread())
    {
        // This clear also settles a request left by an earlier load on another thread. Left
        // standing, that request could wipe undo steps made after this load.
        historyClearPending = false;
        undoStack.clear();
        redoStack.clear();
    }
    else
    {
        // The undo stacks are not touched from this thread; the flag leaves the clearing for
        // later.
        historyClearPending = true;
    }
}

const juce::String MorvelProcessor::getProgramName (int index)
{
    if (index < 0 || index >= numFactoryPrograms)
        return {};
    return getFactoryProgramName (index);
}

// Both indices are passed because they part ways: after a preset file is loaded or saved,
// presetIndex is -1 while currentProgram still names a valid factory program.
int MorvelProcessor::getCurrentProgram()
{
    return programReport.answer (presetIndex.load(), currentProgram.load());
}

// The host object is not used; the call itself is the signal that is passed on.
void MorvelProcessor::setIHostApplication (Steinberg::FUnknown*)
{
    programReport.controllerBuilding();
}

// The scope stays open for the whole host call, so a getCurrentProgram made from inside
// updateHostDisplay is answered while it stands.
void MorvelProcessor::announceProgramChange()
{
    const tolvane::platform::ProgramReport::Scope reporting (programReport);
    updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

// The host's way in. The announcer's scope is opened before the load and closes after it, in place
// of the direct announcement selectProgram makes. The result is dropped, so an index out of range
// changes nothing.
void MorvelProcessor::setCurrentProgram (int index)
{
    const tolvane::platform::ProgramChangeAnnouncer::Scope announce (programAnnouncer);
    loadFactoryProgram (index);
}

// The announcement comes last, when both indices already hold the new program, and a failed load
// announces nothing.
bool MorvelProcessor::selectProgram (int index)
{
    if (! loadFactoryProgram (index))
        return false;
    announceProgramChange();
    return true;
}

// Does the loading for selectProgram, setCurrentProgram and stepPreset, and leaves telling the
// host to them. The indices move only after applyPatch has accepted the rack, so a refusal keeps
// the old program current.
bool MorvelProcessor::loadFactoryProgram (int index)
{
    if (index < 0 || index >= numFactoryPrograms)
        return false;
    const SlotParameterHold hold (slotParameterWrites);
    if (! applyPatch (getFactoryProgramRack (index), getFactoryProgramName (index)))
        return false;
    presetIndex = index;
    currentProgram = index;
    {
        const RackLockGuard lock (rackLock);
        // A factory program has no file; without this, getPresetFile would go on naming the last
        // preset file.
        presetFile = juce::File();
    }
    // A host's next block must carry this program's values, not those it still holds.
    writeRackToParameters (AbsentSlots::keep);
    return true;
}

// An edited sound has no name: presetName keeps the old one, but callers get an empty string while
// modified is set. The host state therefore stores an edited sound without a name too.
juce::String MorvelProcessor::getPresetName()
{
    const RackLockGuard lock (rackLock);
    return modified.load() ? juce::String() : presetName;
}

juce::File MorvelProcessor::getPresetFile()
{
    const RackLockGuard lock (rackLock);
    return presetFile;
}

bool MorvelProcessor::writePresetFile (const juce::File& file, const RackState& rackToWrite)
{
    // An empty or relative path would land in the host's working directory.
    if (file == juce::File() || ! juce::File::isAbsolutePath (file.getFullPathName()))
        return false;

    auto tree = makePatchTree (presetTag, rackToWrite);
    // loadPresetFile does not read this property back. It takes the name from the file, so a
    // renamed file loads under its new name.
    tree.setProperty ("name", tolvane::platform::presetNameFromFile (file), nullptr);
    const auto xml = tree.createXml();
    if (xml == nullptr || ! file.getParentDirectory().createDirectory().wasOk())
        return false;
    return tolvane::platform::writeXmlSafely (*xml, file);
}

// The target changes only if the file exists, parses as a complete document, has the preset tag
// and holds a rack that readRack accepts.
bool MorvelProcessor::readPresetFile (const juce::File& file, RackState& target)
{
    if (file == juce::File() || ! file.existsAsFile())
        return false;
    const auto xml = tolvane::platform::readCompleteDocument (file);
    if (xml == nullptr)
        return false;
    return readPatchElement (juce::ValueTree::fromXml (*xml), presetTag, target);
}

bool MorvelProcessor::savePresetFile (const juce::File& file)
{
    // Without an app-data folder there is no preset folder: saving is refused, never sent to a
    // path the host's working directory would decide.
    if (getUserPresetFolder() == juce::File() || ! writePresetFile (file, getRack()))
        return false;
    {
        const RackLockGuard lock (rackLock);
        presetName = tolvane::platform::presetNameFromFile (file);
        presetFile = file;
    }
    // Cleared after the new name is stored. The other way round, getPresetName could briefly hand
    // out the old name for the edited sound.
    modified = false;
    presetIndex = -1;
    announceProgramChange();
    return true;
}

// The file is read into a local rack, so an unreadable one leaves the current sound, name and file
// as they were.
bool MorvelProcessor::loadPresetFile (const juce::File& file)
{
    RackState loaded;
    if (! readPresetFile (file, loaded))
        return false;
    if (! applyPatch (loaded, tolvane::platform::presetNameFromFile (file)))
        return false;
    presetIndex = -1;
    {
        const RackLockGuard lock (rackLock);
        presetFile = file;
    }
    announceProgramChange();
    return true;
}

bool MorvelProcessor::stepPreset (int direction, const juce::Array<juce::File>& files)
{
    if (direction == 0)
        return false;

    // Programs and files form one ring, programs first. With 10 programs and 3 files, positions 0
    // to 9 are programs and 10 to 12 are files.
    const int count = numFactoryPrograms + files.size();
    int current = -1;
    if (presetIndex.load() >= 0)
    {
        current = presetIndex.load();
    }
    else
    {
        // The path is tried before the name, since files in different folders can share a name.
        const auto file = getPresetFile();
        if (file != juce::File())
            for (int i = 0; i < files.size() && current < 0; ++i)
                if (files[i].getFullPathName().equalsIgnoreCase (file.getFullPathName()))
                    current = numFactoryPrograms + i;

        // The fallback when the path finds nothing. An edited sound has an empty name and skips
        // it, and a factory program wins over a file of the same name.
        const auto name = getPresetName();
        if (current < 0 && name.isNotEmpty())
        {
            current = findFactoryProgram (name);
            for (int i = 0; i < files.size() && current < 0; ++i)
                if (tolvane::platform::presetNameFromFile (files[i]) == name)
                    current = numFactoryPrograms + i;
        }
    }

    const int d = direction >= 1 ? 1 : -1;
    // Adding count keeps the left side of the modulo from going negative: from 0 backwards in a
    // ring of 13, (0 - 1 + 13) % 13 is 12, the last entry. With no known position, forwards starts
    // at the first entry and backwards at the last.
    int candidate = current >= 0 ? (current + d + count) % count : (d > 0 ? 0 : count - 1);

    // One try per entry at most, so the walk ends even if no file can be read.
    for (int attempt = 0; attempt < count; ++attempt)
    {
        if (candidate < numFactoryPrograms)
        {
            loadFactoryProgram (candidate);
            // Needed in this branch only, as loadPresetFile announces the change itself.
            announceProgramChange();
            return true;
        }
        if (loadPresetFile (files[candidate - numFactoryPrograms]))
            return true;
        candidate = (candidate + d + count) % count; // an unreadable file is skipped
    }
    return false;
}

juce::String MorvelProcessor::rackToPatchText (const RackState& rackToWrite)
{
    return treeToXmlText (makePatchTree (patchTag, rackToWrite));
}

juce::String MorvelProcessor::copyPatchText()
{
    return rackToPatchText (getRack());
}

// Trimmed first, so blank lines picked up around copied text do not matter. The target is left
// alone on failure.
bool MorvelProcessor::parsePatchText (const juce::String& text, RackState& target)
{
    const auto xml = tolvane::platform::parseCompleteDocument (text.trim());
    if (xml == nullptr)
        return false;
    return readPatchElement (juce::ValueTree::fromXml (*xml), patchTag, target);
}

// The rack is applied with an empty name, because a patch text carries none.
bool MorvelProcessor::pastePatch (const juce::String& text)
{
    RackState pasted;
    if (! parsePatchText (text, pasted) || ! applyPatch (pasted, {}))
        return false;
    announceProgramChange();
    return true;
}

} // namespace morvel
