/*
 * Checks what the processor keeps, drops or corrects when its sound and settings are undone,
 * pasted, saved to files or restored from a host's state block. The helpers turn a state block
 * into XML and back, so a test can change single attributes between saving and loading. Undo
 * history, preset name and program number are followed together, because the actions tested here
 * change them in different combinations.
 */
#include "plugins/quenbry/tests/QuenbryTestSupport.h"

using qnby::testing::ProcessorFixture;

namespace
{
juce::MemoryBlock saveState (QuenbryProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Gives null when the block does not hold XML in JUCE's binary wrapping, so callers check the
// result before they rely on its content.
std::unique_ptr<juce::XmlElement> stateXml (QuenbryProcessor& p)
{
    const auto block = saveState (p);
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

// Wraps the XML just as a saved state is wrapped, so the processor takes the same path as when a
// host restores it.
void loadXml (QuenbryProcessor& p, const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    p.setStateInformation (block.getData(), (int) block.getSize());
}
} // namespace

TEST_F (ProcessorFixture, GesturesMakeUndoSteps)
{
    // A gesture that changes no parameter leaves no step behind.
    processor->beginUndoGesture();
    processor->endUndoGesture();
    EXPECT_TRUE (processor->undoHistory().empty());

    // One gesture more than the history holds: the oldest step falls out and 100 remain. Each
    // gesture sets a value different from the one before, so none is dropped as unchanged.
    for (int i = 0; i < 101; ++i)
    {
        processor->beginUndoGesture();
        processor->beginUndoGesture(); // nested presses are one step
        setPlain ("cheek", (float) (i % 90) + 1.0f);
        // One end closes the gesture although begin was called twice. If begins were counted, the
        // gesture would stay open and no step would be made.
        processor->endUndoGesture();
    }
    EXPECT_EQ (processor->undoHistory().size(), 100u);
    EXPECT_EQ (processor->undoHistory().front().size(), 39u);

    // The last gesture, i = 100, set 100 % 90 + 1 = 11 and the one before it set 10, so undo goes
    // to 10 and redo back to 11.
    processor->undo();
    EXPECT_FLOAT_EQ (plain ("cheek"), 10.0f);
    EXPECT_EQ (processor->redoHistory().size(), 1u);

    processor->beginUndoGesture();
    processor->endUndoGesture();
    EXPECT_EQ (processor->redoHistory().size(), 1u) << "an unchanged gesture keeps redo";

    processor->redo();
    EXPECT_FLOAT_EQ (plain ("cheek"), 11.0f);
    processor->undo();
    // A gesture that does change something starts a new branch, so the step waiting in redo is
    // thrown away.
    processor->beginUndoGesture();
    setPlain ("fog", 80.0f);
    processor->endUndoGesture();
    EXPECT_TRUE (processor->redoHistory().empty());
}

TEST_F (ProcessorFixture, UndoLeavesFreezeAndForget)
{
    processor->beginUndoGesture();
    setPlain ("mix", 70.0f);
    setPlain ("freeze", 1.0f);
    processor->endUndoGesture();
    setPlain ("forget", 1.0f);
    // Only mix goes back. Freeze stays on although it was changed inside the gesture, and so does
    // forget, which was changed after it.
    processor->undo();
    EXPECT_FLOAT_EQ (plain ("mix"), 40.0f);
    EXPECT_FLOAT_EQ (plain ("freeze"), 1.0f);
    EXPECT_FLOAT_EQ (plain ("forget"), 1.0f);
}

TEST_F (ProcessorFixture, PasteIsOneNamedStepAndUndoKeepsTheName)
{
    processor->setCurrentProgram (3);
    const auto text = processor->getSoundAsText();
    processor->setCurrentProgram (0);
    // Text that cannot be read must fail before anything is touched: no undo step, and the name
    // stays that of program 0.
    EXPECT_FALSE (processor->pasteSound ("not a preset"));
    EXPECT_TRUE (processor->undoHistory().empty());
    EXPECT_EQ (processor->getCurrentPresetName(), "Conversation");

    ASSERT_TRUE (processor->pasteSound (text));
    EXPECT_EQ (processor->getCurrentPresetName(), "pasted sound");
    EXPECT_EQ (processor->undoHistory().size(), 1u);
    EXPECT_FLOAT_EQ (plain ("cheek"), 90.0f);
    // Undo brings back the parameter values only. The name given by the paste stays, and the
    // program number was not moved by the paste at all.
    processor->undo();
    EXPECT_FLOAT_EQ (plain ("cheek"), 40.0f);
    EXPECT_EQ (processor->getCurrentPresetName(), "pasted sound");
    EXPECT_EQ (processor->getCurrentProgram(), 0);
}

TEST_F (ProcessorFixture, PresetFilesNameTheSound)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("quenbry-named.d");
    // Clears what an earlier run may have left. The folder is then absent, so the first save has
    // to create it.
    folder.deleteRecursively();
    struct Case
    {
        const char* file;
        const char* name;
    };
    // The name is the file name without its last extension: two.parts.quenbry gives two.parts, and
    // a file without a dot keeps its whole name.
    for (auto c : { Case { "Dawn.quenbry", "Dawn" }, Case { "NoDot", "NoDot" }, Case { "two.parts.quenbry", "two.parts" } })
    {
        setPlain ("fog", 12.0f);
        ASSERT_TRUE (processor->savePresetFile (folder.getChildFile (c.file)));
        EXPECT_EQ (processor->getCurrentPresetName(), c.name);
        // Choosing program 0 replaces the name, so the name seen after loading must come from the
        // file.
        processor->setCurrentProgram (0);
        ASSERT_TRUE (processor->loadPresetFile (folder.getChildFile (c.file)));
        EXPECT_EQ (processor->getCurrentPresetName(), c.name);
        EXPECT_FLOAT_EQ (plain ("fog"), 12.0f);
    }
    const auto steps = processor->undoHistory().size();
    EXPECT_FALSE (processor->loadPresetFile (folder.getChildFile ("missing.quenbry")));
    EXPECT_EQ (processor->undoHistory().size(), steps);
    EXPECT_EQ (processor->getCurrentPresetName(), "two.parts");

    // Unlike setCurrentProgram, which leaves the history alone, selectProgram can be undone and
    // adds one step.
    processor->selectProgram (5);
    EXPECT_EQ (processor->undoHistory().size(), steps + 1);
    EXPECT_EQ (processor->getCurrentProgram(), 5);
    folder.deleteRecursively();
}

TEST_F (ProcessorFixture, StateKeepsLearningLookAndRows)
{
    // The map is indexed by controller number and holds a parameter index, but the state stores
    // the parameter's id, as in 1=mix, in rising order of controllers.
    processor->learnMap[1] = processor->findParameterIndex ("mix");
    processor->learnMap[74] = processor->findParameterIndex ("fog");
    processor->freezeNote = 60;
    processor->lookIndex = 1;
    processor->hoodOpen = false;
    processor->rowMuted[2] = true;
    processor->rowSoloed[4] = true;
    processor->setCurrentProgram (7);
    setPlain ("forget", 1.0f);
    setPlain ("freeze", 1.0f);

    const auto xml = stateXml (*processor);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "QuenbryParams");
    EXPECT_EQ (xml->getStringAttribute ("midi"), "1=mix,74=fog");
    EXPECT_EQ (xml->getIntAttribute ("freezeNote"), 60);
    EXPECT_EQ (xml->getStringAttribute ("preset"), "Halo");
    EXPECT_EQ (xml->getAttributeName (0), "version");
    EXPECT_EQ (xml->getAttributeName (xml->getNumAttributes() - 1), "solo_shape");

    auto other = std::make_unique<QuenbryProcessor>();
    // Removing and setting the attribute again moves it from the first place to the last. Loading
    // must find it by name, and the next save must put it first again.
    xml->removeAttribute ("version");
    xml->setAttribute ("version", "1.0"); // a host may hand back the attributes in another order
    loadXml (*other, *xml);
    EXPECT_EQ (other->getControllerFor ("mix"), 1);
    EXPECT_EQ (other->getControllerFor ("fog"), 74);
    EXPECT_EQ (other->freezeNote.load(), 60);
    EXPECT_EQ (other->lookIndex.load(), 1);
    EXPECT_FALSE (other->hoodOpen.load());
    EXPECT_TRUE (other->rowMuted[2].load());
    EXPECT_TRUE (other->rowSoloed[4].load());
    EXPECT_EQ (other->getCurrentProgram(), 7);
    EXPECT_EQ (other->getCurrentPresetName(), "Halo");
    const auto again = stateXml (*other);
    EXPECT_EQ (again->getAttributeName (0), "version") << "a restored state is written in order";
    EXPECT_EQ (again->getAttributeName (again->getNumAttributes() - 1), "solo_shape");
    EXPECT_EQ (again->getStringAttribute ("midi"), "1=mix,74=fog");
    // Both switches were on when the state was saved, but only freeze is restored as on.
    auto& forget = *other->parameters.getParameter ("forget");
    auto& freeze = *other->parameters.getParameter ("freeze");
    EXPECT_EQ (forget.getValue(), 0.0f) << "never comes back on";
    EXPECT_EQ (freeze.getValue(), 1.0f);
}

TEST_F (ProcessorFixture, StateAttributesAreReadByTheirRules)
{
    struct Case
    {
        const char* name;
        const char* attribute;
        const char* value;
    };
    auto base = stateXml (*processor);
    // Changes one attribute in a copy of the same base state, or removes it when the value is
    // null, so each case differs from the base in that attribute alone.
    auto load = [&] (const char* attribute, const char* value)
    {
        auto xml = std::make_unique<juce::XmlElement> (*base);
        if (value == nullptr)
            xml->removeAttribute (attribute);
        else
            xml->setAttribute (attribute, value);
        loadXml (*processor, *xml);
    };

    // A mapping left from before must also be gone after loading. Of the three entries, 200 is
    // beyond the 128 controllers, nosuch is no parameter and 7 names none, so the whole map ends
    // up at -1.
    processor->learnMap[3] = 0;
    load ("midi", "200=mix,5=nosuch,7");
    for (int c = 0; c < 128; ++c)
        EXPECT_EQ (processor->learnMap[(size_t) c].load(), -1) << c;
    // An unreadable entry between two good ones does not stop the reading, and when a controller
    // is listed twice the later entry wins.
    load ("midi", "12=cheek,x,12=fog");
    EXPECT_EQ (processor->getControllerFor ("fog"), 12);
    // Numbers out of range are brought to the nearest end: look 7 becomes 2, program 99 becomes 28
    // and program -3 becomes 0.
    load ("look", "7");
    EXPECT_EQ (processor->lookIndex.load(), 2);
    load ("program", "99");
    EXPECT_EQ (processor->getCurrentProgram(), 28);
    load ("program", "-3");
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    // The hood is closed first, so that finding it open shows a missing attribute being read as
    // open, not merely left as it was.
    processor->hoodOpen = false;
    load ("hood", nullptr);
    EXPECT_TRUE (processor->hoodOpen.load());
    // Without a stored name the processor shows that of program 0, which is the program in the
    // base state.
    load ("preset", nullptr);
    EXPECT_EQ (processor->getCurrentPresetName(), "Conversation");

    auto withNan = std::make_unique<juce::XmlElement> (*base);
    for (auto* param : withNan->getChildWithTagNameIterator ("PARAM"))
        if (param->getStringAttribute ("id") == "cheek")
            param->setAttribute ("value", "nan");
    // Moved away from the default first, so that 40 can only come from the load and not from the
    // value having been left alone.
    setPlain ("cheek", 70.0f);
    loadXml (*processor, *withNan);
    EXPECT_FLOAT_EQ (plain ("cheek"), 40.0f) << "a value that is no number takes the default";
}

TEST_F (ProcessorFixture, ForeignStateChangesNothing)
{
    // Settings other than the defaults, so that a reset to defaults would show up as a difference
    // too.
    processor->setCurrentProgram (4);
    processor->learnMap[9] = 2;
    const auto before = saveState (*processor);

    const char garbage[] = "certainly not a state";
    processor->setStateInformation (garbage, (int) sizeof (garbage));
    // This one unwraps correctly and is valid XML, but its tag is not QuenbryParams, so the tag
    // alone has to rule it out.
    juce::XmlElement preset ("QuenbryPreset");
    preset.setAttribute ("cheek", 99.0);
    loadXml (*processor, preset);
    processor->setStateInformation (nullptr, 0);

    EXPECT_TRUE (saveState (*processor) == before);
}
