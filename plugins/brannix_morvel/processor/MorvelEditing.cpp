// MorvelProcessor: rack editing, undo and redo (message thread).

#include "plugins/brannix_morvel/processor/MorvelProcessor.h"

#include "plugins/brannix_morvel/processor/RackLockGuard.h"
#include "plugins/brannix_morvel/engine/RackRoll.h"
#include "plugins/brannix_morvel/processor/MorvelParameters.h"
#include "shared/effects/EffectSpec.h"

#include <cmath>

namespace morvel
{

namespace
{
// Each snapshot is a whole rack, so this cap bounds the memory the history can take; pushSnapshot
// drops the oldest one beyond it.
constexpr size_t maxUndoSnapshots = 200;
constexpr float editFadeSeconds = 0.05f;
} // namespace

// Returns a copy, so the caller can read it without holding the lock; the live rack may already
// have moved on.
RackState MorvelProcessor::getRack()
{
    const RackLockGuard lock (rackLock);
    return rack;
}

Settings MorvelProcessor::getSettings()
{
    const RackLockGuard lock (rackLock);
    return settings;
}

void MorvelProcessor::setSettings (const Settings& newSettings)
{
    Settings s = newSettings;
    // Mode 0 makes roll() derive the heat from the time since the last roll; modes 1 to 3 go to
    // fixedHeat.
    s.heatMode = juce::jlimit (0, 3, s.heatMode);
    // A glide or tail that is no finite number (a "nan" from a state) takes its default rather
    // than passing the clamps and gliding every knob to NaN.
    s.glide = std::isfinite (s.glide) ? juce::jlimit (0.05f, 6.0f, s.glide) : Settings().glide;
    s.tail = std::isfinite (s.tail) ? juce::jlimit (0.1f, 10.0f, s.tail) : Settings().tail;

    const RackLockGuard lock (rackLock);
    settings = s;
}

// Brings the stacks up to date with what other threads asked for. The timer calls it, and so do
// edits, undo and redo before they touch a stack. The clear comes first, so snapshots still
// waiting land on the emptied stacks.
void MorvelProcessor::historyHousekeeping()
{
    if (historyClearPending.exchange (false))
    {
        undoStack.clear();
        redoStack.clear();
    }

    // Programs applied on a host thread left their undo snapshots here.
    RackState pending[maxPendingSnapshots];
    int count = 0;
    {
        // Copied out under the lock and pushed after it: push_back may allocate, and the audio
        // thread puts off its rack work while the lock is taken.
        const RackLockGuard lock (rackLock);
        count = numPendingSnapshots;
        for (int i = 0; i < count; ++i)
            pending[i] = pendingSnapshots[i];
        numPendingSnapshots = 0;
    }
    for (int i = 0; i < count; ++i)
        pushSnapshot (pending[i]);
}

// A new step makes the undone ones unreachable, so the redo stack is emptied. With 200 steps
// stored, the next push removes the first.
void MorvelProcessor::pushSnapshot (const RackState& snapshot)
{
    undoStack.push_back (snapshot);
    if (undoStack.size() > maxUndoSnapshots)
        undoStack.erase (undoStack.begin());
    redoStack.clear();
}

void MorvelProcessor::pushUndo()
{
    historyHousekeeping();
    pushSnapshot (getRack());
}

// Runs a rule on the live rack as one undoable edit. The rule must leave the rack as it was when
// it returns false, because then nothing is committed or recorded. It runs with rackLock held and
// so must not take it again: a spin lock is not re-entrant. Housekeeping goes first, so a program
// applied earlier by a host thread lies below this edit in the history.
template <typename Rule>
bool MorvelProcessor::editRack (Rule&& rule, int kind)
{
    historyHousekeeping();
    RackState snapshot;
    {
        const RackLockGuard lock (rackLock);
        snapshot = rack;
        if (! rule (rack))
            return false;
        commitRack (kind, editFadeSeconds);
    }
    pushSnapshot (snapshot);
    return true;
}

bool MorvelProcessor::setSlotVariant (int slot, int variant)
{
    return editRack (
        [&] (RackState& r)
        {
            if (! isPresent (slot))
                return false;
            const int count = brnx::getEffectSpec (r.slots[slot].type).variantCount;
            // With a variantCount of 3, a request for 7 becomes 2. If variant 2 is already set,
            // the edit ends here and leaves no undo step.
            const int v = juce::jlimit (0, count - 1, variant);
            if (v == r.slots[slot].variant)
                return false;
            r.slots[slot].variant = v;
            return true;
        },
        structureChanged);
}

bool MorvelProcessor::setSlotType (int slot, int type)
{
    // nextSerial is used inside the rule because it belongs to the state under rackLock.
    return editRack ([&] (RackState& r) { return replaceSlotType (r, slot, type, nextSerial); }, structureChanged);
}

bool MorvelProcessor::addEffect (int type)
{
    return editRack ([&] (RackState& r) { return addSlotOfType (r, type, nextSerial); }, structureChanged);
}

bool MorvelProcessor::removeSlot (int slot)
{
    return editRack ([&] (RackState& r) { return removeSlotAt (r, slot); }, structureChanged);
}

bool MorvelProcessor::moveSlot (int from, int to)
{
    return editRack ([&] (RackState& r) { return moveSlotTo (r, from, to); }, structureChanged);
}

// A lock alters neither effect nor variant, so valuesChanged is enough and the engines are not
// cross-faded for it.
bool MorvelProcessor::toggleSlotLock (int slot)
{
    return editRack (
        [&] (RackState& r)
        {
            if (! isPresent (slot))
                return false;
            r.slots[slot].locked = ! r.slots[slot].locked;
            return true;
        },
        valuesChanged);
}

bool MorvelProcessor::toggleKnobLock (int slot, int knob)
{
    return editRack (
        [&] (RackState& r)
        {
            if (! isPresent (slot) || knob < 0 || knob > 3)
                return false;
            r.slots[slot].knobLocks[knob] = ! r.slots[slot].knobLocks[knob];
            return true;
        },
        valuesChanged);
}

bool MorvelProcessor::unlockAll()
{
    return editRack (
        [&] (RackState& r)
        {
            bool any = false;
            for (int i = 0; i < r.numSlots; ++i)
            {
                auto& s = r.slots[i];
                // Must be read before the flags are cleared below; with nothing locked the edit
                // returns false and adds no undo step.
                any = any || s.locked || anyKnobLocked (s);
                s.locked = false;
                for (auto& lock : s.knobLocks)
                    lock = false;
            }
            return any;
        },
        valuesChanged);
}

// Gives the slots of an incoming rack identities of their own, so restoreRack does not take them
// for slots of an earlier rack. With nextSerial 5 and three slots they get 5, 6 and 7, and 8 is
// left as the next. Serial 0 is skipped.
void MorvelProcessor::assignNewSerials (RackState& target)
{
    for (int i = 0; i < target.numSlots; ++i)
    {
        target.slots[i].serial = nextSerial == 0 ? 1 : nextSerial;
        nextSerial = target.slots[i].serial + 1;
        target.slots[i].mirrorIndex = -1;
    }
}

// Replaces the whole rack, leaving it untouched and returning false when too few slots remain
// after sanitising. Both paths run the same rule under rackLock; they differ in how the undo
// snapshot reaches the history.
bool MorvelProcessor::applyPatch (const RackState& patch, const juce::String& name)
{
    RackState copy = patch;
    copy.sanitize();
    if (copy.numSlots < minSlots)
        return false;

    // The roll number and seed carry on from the live rack instead of coming from the patch. The
    // name is set here so that it changes under the same lock as the rack.
    auto rule = [&] (RackState& live)
    {
        copy.rollNumber = live.rollNumber;
        copy.seed = live.seed;
        assignNewSerials (copy);
        live = copy;
        presetName = name;
        return true;
    };

    if (onMessageThread())
    {
        editRack (rule, rackReplaced);
    }
    else
    {
        // A host thread (a program change) must not touch the history: the snapshot waits for
        // the message thread, as a history clear does.
        const RackLockGuard lock (rackLock);
        // With four snapshots waiting, the oldest is dropped and the rest move down, which keeps
        // them in the order they will be pushed.
        if (numPendingSnapshots == maxPendingSnapshots)
        {
            for (int i = 1; i < maxPendingSnapshots; ++i)
                pendingSnapshots[i - 1] = pendingSnapshots[i];
            --numPendingSnapshots;
        }
        // Taken before the rule overwrites the rack, as this is the state an undo must bring back.
        pendingSnapshots[numPendingSnapshots++] = rack;
        rule (rack);
        commitRack (rackReplaced, editFadeSeconds);
        // Cleared with the name under the lock, so the window never reads the program as edited.
        modified = false;
    }
    // commitRack marks the rack as modified on each call, so the flag is taken back for a rack
    // that was just loaded.
    modified = false;
    return true;
}

// Makes no undo step. To match, restoreRack keeps the live mute and solo of a slot that still
// exists, so undoing another edit does not alter them.
void MorvelProcessor::toggleSlotMute (int slot)
{
    const RackLockGuard lock (rackLock);
    if (! isPresent (slot))
        return;
    rack.slots[slot].mute = ! rack.slots[slot].mute;
    const bool wasModified = modified.load();
    commitRack (valuesChanged, 0.03f);
    modified = wasModified; // monitoring is not an edit of the sound
}

void MorvelProcessor::toggleSlotSolo (int slot)
{
    const RackLockGuard lock (rackLock);
    if (! isPresent (slot))
        return;
    rack.slots[slot].solo = ! rack.slots[slot].solo;
    const bool wasModified = modified.load();
    commitRack (valuesChanged, 0.03f);
    modified = wasModified;
}

// Makes no undo step itself: beginValueGesture records one for the whole drag.
void MorvelProcessor::setSlotValue (int slot, int knob, float value)
{
    if (! std::isfinite (value))
        return;
    value = juce::jlimit (0.0f, 1.0f, value);
    bool set = false;
    {
        const RackLockGuard lock (rackLock);
        if (isPresent (slot) && knob >= 0 && knob < 4)
        {
            rack.slots[slot].values[knob] = value;
            commitRack (valuesChanged, 0.03f);
            set = true;
        }
    }
    // Done after the lock is released, since notifying the host can call back into functions that
    // take rackLock.
    if (set)
        setSlotParameter (slot, knob, value);
}

// Must be paired with endValueGesture for the same slot and knob. The snapshot is taken before the
// first value arrives, so one undo reverts the whole drag. An unknown slot or knob yields no
// parameter, hence the null check.
void MorvelProcessor::beginValueGesture (int slot, int knob)
{
    pushUndo();
    if (auto* parameter = apvts.getParameter (slotValueParamId (slot, knob)))
        parameter->beginChangeGesture();
}

void MorvelProcessor::endValueGesture (int slot, int knob)
{
    if (auto* parameter = apvts.getParameter (slotValueParamId (slot, knob)))
        parameter->endChangeGesture();
}

void MorvelProcessor::rollNow()
{
    // Read before the undo work, so time spent there does not lengthen the gap that autoHeat sees.
    const double now = secondsNow();
    pushUndo();
    {
        const RackLockGuard lock (rackLock);
        roll (editorRandom, now);
    }
    announceProgramChange();
}

// The caller supplies the time, which sets the gap to the previous roll and so the automatic heat.
// Unlike rollNow, this does not announce a program change.
void MorvelProcessor::rollAt (double seconds)
{
    pushUndo();
    const RackLockGuard lock (rackLock);
    roll (editorRandom, seconds);
}

// Passing false for pushUndoFirst lets a run of steps share the one undo step made before it.
void MorvelProcessor::mutate (float amount, bool pushUndoFirst)
{
    if (pushUndoFirst)
        pushUndo();
    const RackLockGuard lock (rackLock);
    const bool swapped = mutateRack (rack, editorRandom, amount, ! settings.keepOrder);
    commitRack (swapped ? structureChanged : valuesChanged, settings.glide);
}

bool MorvelProcessor::undo()
{
    historyHousekeeping();
    if (undoStack.empty())
        return false;
    // Copied by value because pop_back destroys the element. After an edit from A to B, undo puts
    // B on the redo stack and restores A.
    const auto snapshot = undoStack.back();
    undoStack.pop_back();
    redoStack.push_back (getRack());
    restoreRack (snapshot);
    return true;
}

bool MorvelProcessor::redo()
{
    historyHousekeeping();
    if (redoStack.empty())
        return false;
    const auto snapshot = redoStack.back();
    redoStack.pop_back();
    // Pushed directly rather than through pushSnapshot, which would clear the redo steps that are
    // left.
    undoStack.push_back (getRack());
    restoreRack (snapshot);
    return true;
}

void MorvelProcessor::restoreRack (const RackState& snapshot)
{
    const RackLockGuard lock (rackLock);
    // Compared before the rack is overwritten: equal structures can glide their values, others
    // need a cross-fade.
    const bool structural = ! sameStructure (snapshot, rack);

    // Mute and solo belong to the slot as it lives now, found by its serial.
    RackState copy = snapshot;
    // A slot whose serial is not in the live rack, such as one removed since the snapshot, comes
    // back with mute and solo off.
    for (int i = 0; i < copy.numSlots; ++i)
    {
        auto& s = copy.slots[i];
        s.mute = s.solo = false;
        for (int j = 0; j < rack.numSlots; ++j)
        {
            if (rack.slots[j].serial == s.serial)
            {
                s.mute = rack.slots[j].mute;
                s.solo = rack.slots[j].solo;
                break;
            }
        }
    }
    rack = copy;
    commitRack (structural ? structureChanged : valuesChanged, 0.15f);
}

} // namespace morvel
