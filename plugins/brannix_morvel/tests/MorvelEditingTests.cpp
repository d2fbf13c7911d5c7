/*
 * Checks what the processor does with edits to its rack: which ones are refused, which add an undo
 * step, and what undo and redo bring back. The tests call the processor directly with no window,
 * then compare getRack() copies, the undo and redo counts and the modified flag. A refused edit
 * must leave both rack and history alone. Slots are followed by their serial numbers, since an
 * index changes when slots move or go.
 */
#include "plugins/brannix_morvel/tests/MorvelTestSupport.h"

using namespace morvel;
using MorvelEditingTest = morvel::testing::MorvelFixture;

namespace
{
RackState fourSlotRack()
{
    RackState rack;
    int serial = 1;
    for (int t : { 0, 2, 5, 6 })
        addSlotOfType (rack, t, serial);
    return rack;
}
} // namespace

TEST_F (MorvelEditingTest, UndoKeepsTwoHundredSnapshots)
{
    // One edit more than the history holds, so the 201st pushes the oldest snapshot out and the
    // count stays at 200.
    for (int i = 0; i < 201; ++i)
        ASSERT_TRUE (processor->toggleSlotLock (0));
    EXPECT_EQ (processor->getUndoCount(), 200);
    EXPECT_TRUE (processor->undo());
    EXPECT_EQ (processor->getRedoCount(), 1);
    EXPECT_TRUE (processor->toggleSlotLock (1));
    EXPECT_EQ (processor->getRedoCount(), 0) << "an edit after an undo empties the redo stack";
}

TEST_F (MorvelEditingTest, RefusedEditsRecordNothing)
{
    ASSERT_TRUE (processor->applyPatch (fourSlotRack(), "four"));
    const int undoCount = processor->getUndoCount();
    const auto before = processor->getRack();
    struct Case
    {
        const char* name;
        bool result;
    };
    // The edits run here, while the array is being filled, so the undo count and rack they are
    // compared with must be read above. The rack holds types 0, 2, 5 and 6 in slots 0 to 3: slot 1
    // already has type 2, and slot 4 is one past the end.
    const Case cases[] = {
        { "variant already current", processor->setSlotVariant (0, 0) },
        { "type already there", processor->setSlotType (1, 2) },
        { "unknown type", processor->addEffect (16) },
        { "slot not present", processor->toggleSlotLock (4) },
        { "knob out of range", processor->toggleKnobLock (0, 4) },
        { "nothing locked", processor->unlockAll() },
        { "move onto itself", processor->moveSlot (2, 2) },
    };
    for (const auto& c : cases)
        EXPECT_FALSE (c.result) << c.name;
    EXPECT_EQ (processor->getUndoCount(), undoCount);
    EXPECT_TRUE (racksEqual (processor->getRack(), before));

    EXPECT_TRUE (processor->setSlotVariant (2, 99)); // beyond the count: the last variant
    EXPECT_EQ (processor->getRack().slots[2].variant, 13);
    // Below zero clamps to the first variant, and the call still succeeds because the variant
    // really changes from 13 to 0.
    EXPECT_TRUE (processor->setSlotVariant (2, -4));
    EXPECT_EQ (processor->getRack().slots[2].variant, 0);
    EXPECT_TRUE (processor->moveSlot (0, 3));
    EXPECT_EQ (processor->getRack().slots[3].type, 0);
}

TEST_F (MorvelEditingTest, UndoingARemovalBringsTheSlotBackUnmuted)
{
    ASSERT_TRUE (processor->applyPatch (fourSlotRack(), "four"));
    // Muted before the removal, so an undo that brought the mute back with the slot would be
    // noticed below.
    processor->toggleSlotMute (3);
    const int serial = processor->getRack().slots[3].serial;
    ASSERT_TRUE (processor->removeSlot (3));
    ASSERT_TRUE (processor->undo());
    const auto rack = processor->getRack();
    ASSERT_EQ (rack.numSlots, 4);
    EXPECT_EQ (rack.slots[3].serial, serial);
    EXPECT_FALSE (rack.slots[3].mute);
    EXPECT_TRUE (processor->redo());
    EXPECT_EQ (processor->getRack().numSlots, 3);
}

TEST_F (MorvelEditingTest, MuteSurvivesUndoAndIsNoModification)
{
    ASSERT_TRUE (processor->loadFactoryProgram (0));
    EXPECT_FALSE (processor->modified.load());
    processor->toggleSlotMute (0);
    processor->toggleSlotSolo (2);
    EXPECT_FALSE (processor->modified.load());
    EXPECT_EQ (processor->getPresetName(), "Pedalboard");

    // A knob lock does count as a modification. Undoing it takes back the lock alone: the mute and
    // solo set earlier must stay.
    ASSERT_TRUE (processor->toggleKnobLock (1, 0));
    EXPECT_TRUE (processor->modified.load());
    ASSERT_TRUE (processor->undo());
    const auto rack = processor->getRack();
    EXPECT_TRUE (rack.slots[0].mute);
    EXPECT_TRUE (rack.slots[2].solo);
    EXPECT_FALSE (rack.slots[1].knobLocks[0]);
}

TEST_F (MorvelEditingTest, APatchOfTwoSlotsChangesNothing)
{
    RackState patch;
    patch.numSlots = 3;
    patch.slots[0].type = patch.slots[1].type = patch.slots[2].type = 2; // the third Filter goes
    const auto before = processor->getRack();
    const int undoCount = processor->getUndoCount();
    EXPECT_FALSE (processor->applyPatch (patch, "two"));
    EXPECT_TRUE (racksEqual (processor->getRack(), before));
    EXPECT_EQ (processor->getUndoCount(), undoCount);
}

TEST_F (MorvelEditingTest, ValueGesturesAndSettings)
{
    processor->beginValueGesture (0, 1);
    // 1.7 lies beyond the knob's range; both values fall within one gesture, so they share a
    // snapshot and the last one stands.
    processor->setSlotValue (0, 1, 1.7f);
    processor->setSlotValue (0, 1, 0.25f);
    processor->endValueGesture (0, 1);
    EXPECT_EQ (processor->getUndoCount(), 1) << "one snapshot per drag";
    EXPECT_FLOAT_EQ (processor->getRack().slots[0].values[1], 0.25f);
    // Parameter names count from 1: slot 0, knob 1 is s1v2.
    EXPECT_FLOAT_EQ (processor->getValueTreeState().getParameter ("s1v2")->getValue(), 0.25f);

    Settings s;
    // Finite values go to the nearest end of the range, as with 20 to 6.0 and 0 to 0.1 further
    // down. NaN and infinity have no usable nearest end and give 1.5 and 4.0.
    s.heatMode = 9;
    s.glide = std::nanf ("");
    s.tail = std::numeric_limits<float>::infinity();
    processor->setSettings (s);
    auto stored = processor->getSettings();
    EXPECT_EQ (stored.heatMode, 3);
    EXPECT_EQ (stored.glide, 1.5f);
    EXPECT_EQ (stored.tail, 4.0f);
    s.glide = 20.0f;
    s.tail = 0.0f;
    processor->setSettings (s);
    stored = processor->getSettings();
    EXPECT_EQ (stored.glide, 6.0f);
    EXPECT_EQ (stored.tail, 0.1f);
}

TEST_F (MorvelEditingTest, ProgramsFromAHostThreadHandTheirUndoToTheMessageThread)
{
    const auto before = processor->getRack();
    std::thread host ([this] { processor->setCurrentProgram (2); });
    // Joined before anything is read, so the checks don't race with the program change.
    host.join();
    EXPECT_EQ (processor->getCurrentProgram(), 2);
    EXPECT_EQ (processor->getPresetName(), "Rust Belt");
    EXPECT_EQ (processor->getUndoCount(), 0) << "the history is only touched on the message thread";

    // Called by hand in place of the timer: this is where the waiting undo step enters the
    // history.
    processor->timerCallback();
    EXPECT_EQ (processor->getUndoCount(), 1);
    ASSERT_TRUE (processor->undo());
    const auto restored = processor->getRack();
    EXPECT_EQ (restored.numSlots, before.numSlots);
    for (int i = 0; i < before.numSlots; ++i)
        EXPECT_EQ (restored.slots[i].serial, before.slots[i].serial);
}
