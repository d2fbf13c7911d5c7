/*
 * Exercises a KorvalenProcessor from outside: saving and restoring its state, recording and
 * replaying undo steps, and reading morph values. The helpers turn a processor into a state block
 * or its XML and back, so a test can alter one attribute and load the result into a fresh target.
 * Blocks are compared byte for byte, which makes "nothing changed" a check on the complete saved
 * state. Loading a state only requests that the undo history be cleared; the clearing itself is a
 * later, separate call. Undo steps are recorded between beginUndoGesture() and endUndoGesture().
 */
#include "KorvalenTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace krvn::testing;

namespace
{
// Saving must be deterministic for the tests to hold: two blocks are equal only if size and
// content both match.
juce::MemoryBlock stateOf (KorvalenProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// copyXmlToBinary adds JUCE's own header, so such a block gets past the container check and is
// judged by its XML alone.
juce::MemoryBlock blockFromXml (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

// Null if the block lacks JUCE's header or its text does not parse.
std::unique_ptr<juce::XmlElement> xmlOf (KorvalenProcessor& processor)
{
    const auto block = stateOf (processor);
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

TEST (KorvalenHostState, RoundTripKeepsSoundsSlotsAndSeed)
{
    KorvalenProcessor source;
    source.setCurrentProgram (43);
    // Editing after choosing the program leaves the preset name in place while the sound no longer
    // equals the program's, so both have to survive separately.
    setPlain (source, "spaceMix", 0.66f);
    source.setAutoOrigin (2.5);
    const auto block = stateOf (source);
    auto xml = xmlOf (source);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Korvalen");
    // An exact count: a child added to or dropped from the saved state shows up here.
    EXPECT_EQ (xml->getNumChildElements(), 49);
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Garage to Cathedral");
    EXPECT_EQ (xml->getDoubleAttribute ("autoOrigin"), 2.5);
    EXPECT_TRUE (xml->hasAttribute ("seed"));

    KorvalenProcessor target;
    target.setStateInformation (block.getData(), (int) block.getSize());
    // Saving the target again must give the same bytes, which covers every saved field without
    // naming it; the checks below look at the engine and the flags besides.
    EXPECT_EQ (stateOf (target), block);
    EXPECT_EQ (target.engine.seed.load(), source.engine.seed.load());
    EXPECT_EQ (target.engine.autoOrigin.load(), 2.5);
    // Nobody toggled a slot here, so the second sound came with program 43 and had to travel
    // through the state.
    EXPECT_TRUE (target.hasOtherSound);
    EXPECT_EQ (target.presetManager.getOtherSoundText(), source.presetManager.getOtherSoundText());
    EXPECT_TRUE (target.undoClearRequested.load());
}

TEST (KorvalenHostState, ForeignTruncatedOrGarbageStatesChangeNothing)
{
    KorvalenProcessor processor;
    setPlain (processor, "spaceMix", 0.66f);
    const auto before = stateOf (processor);

    // A well-formed block with a known parameter id under a wrong root tag: it has to be refused
    // for the tag, before its PARAM is looked at.
    juce::XmlElement foreign ("WendrickState");
    foreign.createNewChildElement ("PARAM")->setAttribute ("id", "spaceMix");
    auto foreignBlock = blockFromXml (foreign);
    // Keeps JUCE's header but cuts the XML text in the middle.
    juce::MemoryBlock truncated (before.getData(), before.getSize() / 2);
    const char garbage[] = "definitely not a state";

    for (const auto* block : { &foreignBlock, &truncated })
        processor.setStateInformation (block->getData(), (int) block->getSize());
    // sizeof counts the closing zero too, so 23 bytes are passed.
    processor.setStateInformation (garbage, (int) sizeof (garbage));
    processor.setStateInformation (nullptr, 0);

    EXPECT_EQ (stateOf (processor), before);
    // A refused state must not cost the user the undo history either.
    EXPECT_FALSE (processor.undoClearRequested.load());
}

TEST (KorvalenHostState, MissingMorphFollowsTheSlotAndMissingSeedKeepsTheInstances)
{
    for (const int slot : { 0, 1 })
    {
        KorvalenProcessor source;
        source.presetManager.toggleSlot(); // B edited, morph at 1
        // The second toggle goes back to slot 0, so both cases are saved after B has been visited
        // and differ in the edited slot.
        if (slot == 0)
            source.presetManager.toggleSlot();
        auto xml = xmlOf (source);
        for (auto* param : xml->getChildIterator())
        {
            if (param->getStringAttribute ("id") == "morph")
            {
                // Removing the child invalidates the iteration, so the loop has to stop right
                // here.
                xml->removeChildElement (param, true);
                break;
            }
        }
        xml->removeAttribute ("seed");
        setPlain (source, "morph", slot == 1 ? 0.0f : 1.0f);

        KorvalenProcessor target;
        // Read before loading, since the point is that loading leaves it alone.
        const int ownSeed = target.engine.seed.load();
        const auto block = blockFromXml (*xml);
        target.setStateInformation (block.getData(), (int) block.getSize());
        // With no morph saved, the value follows the edited slot: slot 1 gives 1.0 and slot 0
        // gives 0.0.
        EXPECT_EQ (target.presetManager.getParameterPlainValue ("morph"), (float) slot) << slot;
        EXPECT_EQ (target.engine.seed.load(), ownSeed);
        // The property has to agree with the engine, or the next save would write another seed
        // than the one in use.
        EXPECT_EQ ((int) target.parameters.state.getProperty ("seed"), ownSeed);
    }
}

TEST (KorvalenHostState, EveryChangeFromAStateSeesHold)
{
    KorvalenProcessor source;
    source.setCurrentProgram (60);
    const auto block = stateOf (source);

    // Parameter listeners run inside the change itself, so reading hold here tells whether it was
    // up at that very moment.
    struct Watcher : public juce::AudioProcessorParameter::Listener
    {
        explicit Watcher (KorvalenProcessor& p) : processor (p) {}
        void parameterValueChanged (int, float) override
        {
            ++changes;
            if (! processor.engine.hold.load())
                ++unheld;
        }
        void parameterGestureChanged (int, bool) override {}
        KorvalenProcessor& processor;
        int changes = 0, unheld = 0;
    };

    KorvalenProcessor target;
    Watcher watcher (target);
    for (auto* p : target.getParameters())
        p->addListener (&watcher);
    target.setStateInformation (block.getData(), (int) block.getSize());
    // The watcher is destroyed before the target, so it must be unhooked from each parameter
    // first.
    for (auto* p : target.getParameters())
        p->removeListener (&watcher);

    // Without this, a load that changed nothing would pass the check on unheld changes.
    EXPECT_GT (watcher.changes, 5);
    EXPECT_EQ (watcher.unheld, 0);
    // The hold is dropped again once loading ends.
    EXPECT_FALSE (target.engine.hold.load());
}

TEST (KorvalenHostState, UnreadableNumbersCountAsAbsent)
{
    KorvalenProcessor source;
    auto xml = xmlOf (source);
    // Text that parses to a number which is not finite, unlike a missing or misspelt attribute.
    for (auto* param : xml->getChildIterator())
        if (param->getStringAttribute ("id") == "spaceMix")
            param->setAttribute ("value", "nan");
    xml->setAttribute ("autoOrigin", "inf");
    const auto block = blockFromXml (*xml);

    KorvalenProcessor target;
    target.setStateInformation (block.getData(), (int) block.getSize());
    const float spaceMix = target.presetManager.getParameterPlainValue ("spaceMix");
    EXPECT_TRUE (std::isfinite (spaceMix));
    // The fresh target ends at 0.3 and, below, at an origin of 0, as if neither value had been in
    // the state.
    EXPECT_NEAR (spaceMix, 0.3f, 1.0e-6f);
    EXPECT_EQ (target.engine.autoOrigin.load(), 0.0);
}

// Each test gets its own processor, so both stacks start empty.
struct UndoFixture : public ::testing::Test
{
    // One whole gesture around one change, hence at most one undo step.
    void change (const char* id, float plain)
    {
        processor.beginUndoGesture();
        setPlain (processor, id, plain);
        processor.endUndoGesture();
    }

    KorvalenProcessor processor;
};

TEST_F (UndoFixture, KeepsAtMostAHundredStepsAndNeverKick)
{
    EXPECT_EQ (processor.captureUndoSnapshot().parameterValues.size(), 48u);
    // Alternating values make each of the 101 changes a real one: i = 0 sets 0.9, i = 1 sets 0.1,
    // and i = 100 sets 0.9 again.
    for (int i = 0; i < 101; ++i)
        change ("spaceMix", (float) (i % 2 == 0 ? 0.9 : 0.1));
    EXPECT_EQ (processor.undoStack.size(), 100u);

    // A change to kick adds no step, and the undos below leave it at 1.
    change ("kick", 1.0f);
    EXPECT_EQ (processor.undoStack.size(), 100u);

    processor.beginUndoGesture(); // a click that changes nothing
    processor.endUndoGesture();
    EXPECT_EQ (processor.undoStack.size(), 100u);

    for (int i = 0; i < 100; ++i)
        processor.undo();
    EXPECT_TRUE (processor.undoStack.empty());
    // The oldest change (to 0.9) is gone: 100 undos end after it, not before it.
    EXPECT_NEAR (processor.presetManager.getParameterPlainValue ("spaceMix"), 0.9f, 1.0e-6f);
    EXPECT_EQ (processor.presetManager.getParameterPlainValue ("kick"), 1.0f);
    EXPECT_EQ (processor.redoStack.size(), 100u);
    // A new change after undoing drops the steps that could have been redone.
    change ("tapeDrive", 0.5f);
    EXPECT_TRUE (processor.redoStack.empty());
}

TEST_F (UndoFixture, UndoesASlotSwitchInOneHeldStep)
{
    // Made outside a gesture, so it adds no step; the count of one below relies on that.
    setPlain (processor, "spaceMix", 0.2f);
    processor.beginUndoGesture();
    // The slot switch and the edit share one gesture and so have to come back together.
    processor.presetManager.toggleSlot();
    setPlain (processor, "spaceMix", 0.8f);
    processor.endUndoGesture();
    ASSERT_EQ (processor.undoStack.size(), 1u);
    EXPECT_EQ (processor.presetManager.getSlot(), 1);

    processor.undo();
    EXPECT_EQ (processor.presetManager.getSlot(), 0);
    // There was no second sound before the switch, so undo has to remove it, not just return to
    // slot 0.
    EXPECT_EQ (processor.presetManager.getOtherSoundText(), "");
    EXPECT_NEAR (processor.presetManager.getParameterPlainValue ("spaceMix"), 0.2f, 1.0e-6f);
    EXPECT_EQ (processor.presetManager.getParameterPlainValue ("morph"), 0.0f);
    EXPECT_FALSE (processor.hasOtherSound);
    EXPECT_FALSE (processor.engine.hold.load());

    processor.redo();
    EXPECT_EQ (processor.presetManager.getSlot(), 1);
    EXPECT_NEAR (processor.presetManager.getParameterPlainValue ("spaceMix"), 0.8f, 1.0e-6f);
}

TEST_F (UndoFixture, ARestoredStateClearsTheHistoryAtTheNextUndoOperation)
{
    change ("spaceMix", 0.9f);
    const auto block = stateOf (processor);
    processor.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (processor.undoStack.size(), 1u); // not touched from the host's thread
    // Carries out the pending request that setStateInformation() left behind.
    processor.clearUndoIfRequested();
    EXPECT_TRUE (processor.undoStack.empty());
}

TEST (KorvalenMorphView, DisplayMorphIsMeasuredFromTheEditedSound)
{
    KorvalenProcessor processor;
    EXPECT_EQ (processor.getDisplayMorph(), 0.0f); // no other sound
    float weights[8];
    const auto edited = processor.getMorphedSettings (weights);
    EXPECT_EQ (weights[3], 0.0f);
    EXPECT_EQ (weights[0], 1.0f);
    EXPECT_EQ (edited.order, 138);
    // An unknown id reads as 0.
    EXPECT_EQ (processor.getMorphedValue ("nonsense"), 0.0f);
    setPlain (processor, "output", 4.5f);
    setPlain (processor, "spaceType", 2.0f);
    setPlain (processor, "rotorBalance", -0.4f);
    // With no second sound there is nothing to blend, so each morphed value equals the parameter
    // itself.
    for (const auto* id : KorvalenProcessor::getParameterIds())
        EXPECT_FLOAT_EQ (processor.getMorphedValue (id), processor.parameters.getRawParameterValue (id)->load()) << id;
    EXPECT_EQ (processor.getMorphedOrder(), 138);

    processor.presetManager.toggleSlot(); // B edited
    setPlain (processor, "filterOn", 1.0f);
    setPlain (processor, "morph", 0.3f);
    // The distance is taken from the edited end: B sits at 1, so morph 0.3 is 0.7 away from it.
    EXPECT_NEAR (processor.getDisplayMorph(), 0.7f, 1.0e-6f);
    // The filter is on only in the edited sound B: at 0.7 towards A its weight is 0.3.
    EXPECT_NEAR (processor.getMorphedModuleWeight (3), 0.3f, 1.0e-6f);
    // Module indices are clamped to 0 to 7, so -4 reads as 0 and 12 as 7.
    EXPECT_EQ (processor.getMorphedModuleWeight (-4), processor.getMorphedModuleWeight (0));
    EXPECT_EQ (processor.getMorphedModuleWeight (12), processor.getMorphedModuleWeight (7));
}

TEST (KorvalenMorphView, OriginAndAutoControls)
{
    KorvalenProcessor processor;
    processor.setAutoOrigin (2.5);
    EXPECT_EQ ((double) processor.parameters.state.getProperty ("autoOrigin"), 2.5);
    EXPECT_EQ (processor.engine.autoOrigin.load(), 2.5);
    // An origin that is no number removes the property and puts the engine back to 0.
    processor.setAutoOrigin (std::nan (""));
    EXPECT_FALSE (processor.parameters.state.hasProperty ("autoOrigin"));
    EXPECT_EQ (processor.engine.autoOrigin.load(), 0.0);

    // Values are clamped to the parameter's range, here 5 to 2; the unknown id below is ignored.
    processor.setParameterValue ("accidents", 5.0f);
    EXPECT_EQ (processor.presetManager.getParameterPlainValue ("accidents"), 2.0f);
    processor.setParameterValue ("nothing", 1.0f);

    EXPECT_EQ (processor.getMorphAutoState(), 0);
    setPlain (processor, "morphAuto", 1.0f);
    EXPECT_EQ (processor.getMorphAutoState(), 1);
    // Despite the false result the hold is in place: autoHoldEnd becomes 0 and the state goes from
    // 1 to 2. Releasing sets it to -1.
    EXPECT_FALSE (processor.pinMorphAuto (7));
    EXPECT_EQ (processor.engine.autoHoldEnd.load(), 0);
    EXPECT_EQ (processor.getMorphAutoState(), 2);
    EXPECT_TRUE (processor.pinMorphAuto (1));
    processor.releaseMorphAuto();
    EXPECT_EQ (processor.engine.autoHoldEnd.load(), -1);
    processor.engine.readout.ppqValid.store (true);
    EXPECT_EQ (processor.getMorphAutoState(), 2); // stopped host at a known position
    // A free run overrides the stopped host, so the state returns to 1 although the position is
    // still valid.
    processor.startMorphAutoFreeRun();
    EXPECT_EQ (processor.getMorphAutoState(), 1);
    processor.stopMorphAutoFreeRun();
    EXPECT_FALSE (processor.engine.autoFreeRun.load());
}
} // namespace
