/*
 * Checks what leaves and enters a processor as saved data: host states, factory programs, preset
 * files and clipboard patches. Most tests save from one rack, load into the same or a second
 * processor, and compare racks or whole state blocks; refused input must leave everything as it
 * was. Small helpers write the XML by hand where a test needs a document the processor would not
 * produce. Preset files live in the user's folder, and listing them also moves files over from the
 * legacy folder. The closing tests load while audio blocks run on another thread, where the order
 * of rack swap and parameter update counts.
 */
#include "plugins/brannix_morvel/tests/MorvelTestSupport.h"

#include "plugins/brannix_morvel/processor/FactoryPrograms.h"
#include "plugins/brannix_morvel/processor/MorvelPresetFiles.h"
#include "shared/testing/CutPresetFiles.h"
#include "plugins/brannix_morvel/processor/MorvelParameters.h"
#include "shared/testing/StateRounds.h"

#include <atomic>
#include <chrono>
#include <pthread.h>
#include <sched.h>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

using namespace morvel;
using MorvelStateTest = morvel::testing::MorvelFixture;

namespace
{
juce::String slotXml (int type, const juce::String& extra = {})
{
    return "<Slot type=\"" + juce::String (type) + "\" variant=\"0\" locked=\"0\" u0=\"0.1\" lock0=\"0\" u1=\"0.2\" "
           "lock1=\"0\" u2=\"0.3\" lock2=\"0\" u3=\"0.4\" lock3=\"0\" " + extra + "/>";
}

// The rack header says three slots whatever is passed in. Eight slots still load as six and two
// are refused, so the Slot children decide the count, not the attribute. The roll number 4 is
// checked by ReadingRacksFromState.
juce::String stateXml (const juce::String& rootAttributes, const juce::String& slots)
{
    return "<MorvelState version=\"1.1\" " + rootAttributes + "><Rack numSlots=\"3\" heat=\"0.5\" rollNumber=\"4\" seed=\"9\">"
           + slots + "</Rack></MorvelState>";
}

juce::File presetFolder()
{
    return presetFolderAfterMigration();
}
} // namespace

TEST_F (MorvelStateTest, RestoreKeepsSlotsLocksMuteAndSolo)
{
    // Program 9 fills all six slots, so the edits at slots 3 and 4 below land on slots that exist.
    ASSERT_TRUE (processor->loadFactoryProgram (9));
    processor->toggleSlotLock (0);
    processor->toggleKnobLock (1, 2);
    processor->toggleSlotMute (3);
    processor->toggleSlotSolo (4);
    processor->look = 2;
    processor->hoodOpen = false;
    const auto saved = stateOf (*processor);

    auto other = makePrepared();
    other->setStateInformation (saved.getData(), (int) saved.getSize());
    const auto a = processor->getRack();
    const auto b = other->getRack();
    ASSERT_EQ (b.numSlots, 6);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (a.slots[i].type, b.slots[i].type);
        EXPECT_EQ (a.slots[i].variant, b.slots[i].variant);
        EXPECT_EQ (a.slots[i].locked, b.slots[i].locked);
        EXPECT_EQ (a.slots[i].mute, b.slots[i].mute);
        EXPECT_EQ (a.slots[i].solo, b.slots[i].solo);
        for (int k = 0; k < 4; ++k)
        {
            // Compared exactly, not within a tolerance: a knob value must survive being written as
            // text and read again.
            EXPECT_EQ (a.slots[i].values[k], b.slots[i].values[k]);
            EXPECT_EQ (a.slots[i].knobLocks[k], b.slots[i].knobLocks[k]);
        }
    }
    EXPECT_EQ (other->look.load(), 2);
    EXPECT_FALSE (other->hoodOpen.load());
    // Saving the restored processor must give the same bytes, which also covers settings not
    // compared one by one above.
    EXPECT_EQ (stateOf (*other), saved);
}

TEST_F (MorvelStateTest, StateDocumentLayout)
{
    ASSERT_TRUE (processor->loadFactoryProgram (2));
    const auto block = stateOf (*processor);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    // The marker that JUCE's copyXmlToBinary puts in front of the XML text; getXmlFromBinary looks
    // for it before parsing.
    EXPECT_EQ (juce::String ((const char*) block.getData(), 4), "VC2!");
    EXPECT_EQ (xml->getTagName(), "MorvelState");
    juce::StringArray names;
    for (int i = 0; i < xml->getNumAttributes(); ++i)
        names.add (xml->getAttributeName (i));
    // The order of the attributes is part of the check, not just their presence, so a new one has
    // to be added to this list at the place where it is written.
    EXPECT_EQ (names.joinIntoString (" "), "version look hood heatMode keepLockedFx keepLockedValues keepOrder glide tail preset");
    EXPECT_EQ (xml->getStringAttribute ("version"), "1.1");
    EXPECT_EQ (xml->getStringAttribute ("preset"), "Rust Belt");
    auto* slot = xml->getChildByName ("Rack")->getChildByName ("Slot");
    ASSERT_NE (slot, nullptr);
    juce::StringArray slotNames;
    for (int i = 0; i < slot->getNumAttributes(); ++i)
        slotNames.add (slot->getAttributeName (i));
    // A host state keeps mute and solo. Preset files and copied patches do not, as later tests
    // check.
    EXPECT_EQ (slotNames.joinIntoString (" "), "type variant locked mute solo u0 lock0 u1 lock1 u2 lock2 u3 lock3");

    processor->toggleSlotLock (0); // an edit: the name goes
    const auto edited = stateOf (*processor);
    const auto xml2 = juce::AudioProcessor::getXmlFromBinary (edited.getData(), (int) edited.getSize());
    EXPECT_EQ (xml2->getStringAttribute ("preset"), "");
    // An edited rack writes an empty name and does not drop the attribute.
    EXPECT_TRUE (xml2->hasAttribute ("preset"));
}

TEST_F (MorvelStateTest, StatesOfAnotherKindChangeNothing)
{
    const auto before = stateOf (*processor);
    const juce::MemoryBlock garbage ("not a state at all", 18);
    const auto foreign = stateBlock ("<BrannixState><Rack>" + slotXml (0) + slotXml (2) + slotXml (5) + "</Rack></BrannixState>");
    // Three of these documents ask for look 2, so a look that stays 0 shows that nothing is
    // applied before the rack has been accepted. Two slots are below the minimum of three; the
    // next block has enough slots but holds type 2 three times, once more than allowed.
    const auto twoSlots = stateBlock (stateXml ("look=\"2\"", slotXml (0) + slotXml (2)));
    const auto thirdCopy = stateBlock (stateXml ("look=\"2\"", slotXml (2) + slotXml (2) + slotXml (2)));
    const auto noRack = stateBlock ("<MorvelState look=\"2\"/>");
    for (const auto* block : { &garbage, &foreign, &twoSlots, &thirdCopy, &noRack })
    {
        processor->setStateInformation (block->getData(), (int) block->getSize());
        // Compares the whole saved state, so a half-applied load would show up wherever it
        // happened.
        EXPECT_EQ (stateOf (*processor), before);
        EXPECT_EQ (processor->look.load(), 0);
    }
}

// A host hands its controller the state it gave the module, even one the module turned away:
// while a rack that is no program plays, the answer right after such a state must still be the
// program the host shows, never -1 (which the host would be told as a value below 0).
TEST_F (MorvelStateTest, AStateTurnedAwayStillReportsTheShownProgram)
{
    ASSERT_TRUE (processor->selectProgram (4));
    // Mine is no factory name, so presetIndex becomes -1, while 4 remains the last program chosen.
    const auto edited = stateBlock (stateXml ("preset=\"Mine\"", slotXml (0) + slotXml (1) + slotXml (2)));
    processor->setStateInformation (edited.getData(), (int) edited.getSize());
    ASSERT_EQ (processor->presetIndex.load(), -1);
    juce::Thread::sleep (300); // past the reads the readable state armed

    const juce::MemoryBlock garbage ("not a state at all", 18);
    const auto foreign = stateBlock ("<BrannixState><Rack>" + slotXml (0) + slotXml (2) + slotXml (5) + "</Rack></BrannixState>");
    const auto noRack = stateBlock ("<MorvelState look=\"2\"/>");
    for (const auto* block : { &garbage, &foreign, &noRack })
    {
        processor->setStateInformation (block->getData(), (int) block->getSize());
        // Asked twice because the answer has to hold for more than one read after a state arrives.
        EXPECT_EQ (processor->getCurrentProgram(), 4) << "the wrapper's report";
        EXPECT_EQ (processor->getCurrentProgram(), 4) << "the wrapper's check of it";
        // Lets the temporary answer run out. This also means that the next block in the loop must
        // bring it back by itself, not live on what the previous one left.
        juce::Thread::sleep (300);
        EXPECT_EQ (processor->getCurrentProgram(), -1) << "so that a pick of program 4 still reaches the module";
    }
}

TEST_F (MorvelStateTest, ReadingRacksFromState)
{
    struct Case
    {
        const char* name;
        juce::String xml;
        int numSlots;
        // The slot to look at, the type expected in it and the value expected in its third knob.
        int slot, type;
        float u2;
    };
    juce::String eight;
    for (int t : { 0, 1, 2, 3, 4, 5, 6, 7 })
        eight += slotXml (t);
    // Too much is cut and gaps are filled: of types 0 to 7 the first six stay, so slot 5 holds
    // type 5. A missing type becomes 6, and a missing or unreadable u2 becomes 0.5. A child that
    // is no Slot takes no place, so the third real slot is still slot 2.
    const Case cases[] = {
        { "eight slots keep six", stateXml ("", eight), 6, 5, 5, 0.3f },
        { "missing u2", stateXml ("", slotXml (0) + slotXml (1) + "<Slot type=\"2\"/>"), 3, 2, 2, 0.5f },
        { "missing type", stateXml ("", slotXml (0) + slotXml (1) + "<Slot u2=\"0.7\"/>"), 3, 2, 6, 0.7f },
        { "unreadable u2", stateXml ("", slotXml (0) + slotXml (1) + "<Slot type=\"4\" u2=\"nan\"/>"), 3, 2, 4, 0.5f },
        { "other children skipped", stateXml ("", slotXml (0) + "<Note/>" + slotXml (1) + slotXml (3)), 3, 2, 3, 0.3f },
    };
    // All cases use the same processor, so a refused load would leave the rack of the case before.
    // The expected type differs from case to case, which makes that visible.
    for (const auto& c : cases)
    {
        const auto block = stateBlock (c.xml);
        processor->setStateInformation (block.getData(), (int) block.getSize());
        const auto rack = processor->getRack();
        EXPECT_EQ (rack.numSlots, c.numSlots) << c.name;
        EXPECT_EQ (rack.slots[c.slot].type, c.type) << c.name;
        EXPECT_FLOAT_EQ (rack.slots[c.slot].values[2], c.u2) << c.name;
        // A state brings its own roll number, unlike a factory program, which leaves the live one
        // alone.
        EXPECT_EQ (rack.rollNumber, 4) << c.name;
    }
}

TEST_F (MorvelStateTest, PresetNameAndSettingsFromState)
{
    struct Case
    {
        const char* name;
        juce::String attributes;
        int presetIndex, currentProgram;
        float glide, tail;
        int heatMode;
    };
    // Names match only with the same capitals. Values that are no numbers fall back to 1.5, 4 and
    // 0, while numbers out of range are moved to the nearest limit: 0.001 becomes 0.05, 99 becomes
    // 10 and mode 7 becomes 3.
    const Case cases[] = {
        { "factory name", "preset=\"Rust Belt\" glide=\"2.5\" tail=\"7\" heatMode=\"2\"", 2, 2, 2.5f, 7.0f, 2 },
        { "case differs", "preset=\"rust belt\"", -1, 0, 1.5f, 4.0f, 0 },
        { "not a number", "glide=\"nan\" tail=\"inf\" heatMode=\"x\"", -1, 0, 1.5f, 4.0f, 0 },
        { "out of range", "glide=\"0.001\" tail=\"99\" heatMode=\"7\"", -1, 0, 0.05f, 10.0f, 3 },
    };
    for (const auto& c : cases)
    {
        // A new processor for each case, so that an expected 1.5 or 4 cannot be a leftover from
        // the case before.
        auto p = makePrepared();
        const auto block = stateBlock (stateXml (c.attributes, slotXml (0) + slotXml (1) + slotXml (2)));
        p->setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (p->presetIndex.load(), c.presetIndex) << c.name;
        EXPECT_EQ (p->currentProgram.load(), c.currentProgram) << c.name;
        // A host hands its controller the state next, and the program it is told must be one;
        // a moment later a rack that is none says so, so that any pick reaches it.
        EXPECT_EQ (p->getCurrentProgram(), c.currentProgram) << c.name;
        juce::Thread::sleep (300);
        EXPECT_EQ (p->getCurrentProgram(), c.presetIndex) << c.name;
        EXPECT_FLOAT_EQ (p->getSettings().glide, c.glide) << c.name;
        EXPECT_FLOAT_EQ (p->getSettings().tail, c.tail) << c.name;
        EXPECT_EQ (p->getSettings().heatMode, c.heatMode) << c.name;
        // Loading is not an edit, even when values had to be corrected on the way in.
        EXPECT_FALSE (p->modified.load()) << c.name;
    }
}

TEST_F (MorvelStateTest, StateLoadClearsTheHistory)
{
    processor->toggleSlotLock (0);
    ASSERT_EQ (processor->getUndoCount(), 1);
    const auto block = stateOf (*processor);
    processor->setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (processor->getUndoCount(), 0);

    processor->toggleSlotLock (0);
    // From another thread the load does not clear the history itself but sets historyClearPending.
    // The next undo on the test's thread carries out the clear, finds nothing left to undo and
    // returns false. Joining first makes the outcome independent of timing.
    std::thread host ([&] { processor->setStateInformation (block.getData(), (int) block.getSize()); });
    host.join();
    EXPECT_TRUE (processor->historyClearPending.load());
    EXPECT_FALSE (processor->undo()) << "the pending clear runs first";
    EXPECT_FALSE (processor->historyClearPending.load());
}

TEST_F (MorvelStateTest, FactoryPrograms)
{
    EXPECT_EQ (processor->getNumPrograms(), 11);
    EXPECT_EQ (processor->getProgramName (0), "Pedalboard");
    EXPECT_EQ (processor->getProgramName (10), "Reverse Shimmer");
    // Programs run from 0 to 10, so 11 is the first index outside: its name is empty and loading
    // it fails.
    EXPECT_EQ (processor->getProgramName (11), "");
    EXPECT_FALSE (processor->loadFactoryProgram (11));
    EXPECT_EQ (getFactoryProgramRack (5).numSlots, 3);
    EXPECT_EQ (getFactoryProgramRack (9).numSlots, 6);
    // Asking for a rack outside the table does not fail: it still returns one with slots to read.
    EXPECT_EQ (getFactoryProgramRack (99).slots[2].type, 5);

    const int rollNumber = processor->getRack().rollNumber;
    ASSERT_TRUE (processor->selectProgram (6));
    const auto rack = processor->getRack();
    EXPECT_EQ (rack.slots[1].type, 9);
    EXPECT_EQ (rack.slots[1].variant, 1);
    EXPECT_FLOAT_EQ (rack.slots[3].values[2], 0.9f);
    EXPECT_EQ (rack.rollNumber, rollNumber) << "the live roll number stays";
    // After a pick both numbers agree. They part when an edited rack, a preset file or a state
    // that is no program is playing.
    EXPECT_EQ (processor->presetIndex.load(), 6);
    EXPECT_EQ (processor->getCurrentProgram(), 6);
}

TEST_F (MorvelStateTest, LegacyPresetsMoveOnce)
{
    const auto legacy = getLegacyPresetFolder();
    const auto current = getUserPresetFolder();
    ASSERT_NE (legacy, juce::File());
    ASSERT_TRUE (legacy.createDirectory().wasOk());
    ASSERT_TRUE (current.createDirectory().wasOk());
    legacy.getChildFile ("Moves.morvel").replaceWithText ("a");
    legacy.getChildFile ("Taken.morvel").replaceWithText ("old");
    // The same name stands in both folders, so the move has to choose: the newer folder's file
    // stays, and the legacy one is neither copied over it nor deleted.
    current.getChildFile ("Taken.morvel").replaceWithText ("new");

    // Listing is what sets off the move. The doubled name counts once, which makes two files and
    // not three.
    const auto files = listPresetFiles();
    ASSERT_EQ (files.size(), 2);
    EXPECT_EQ (files[0].getFileName(), "Moves.morvel");
    EXPECT_FALSE (legacy.getChildFile ("Moves.morvel").exists());
    EXPECT_EQ (legacy.getChildFile ("Taken.morvel").loadFileAsString(), "old");
    EXPECT_EQ (current.getChildFile ("Taken.morvel").loadFileAsString(), "new");
    EXPECT_TRUE (legacy.getParentDirectory().isDirectory()) << "folders with a file left stay";
}

TEST_F (MorvelStateTest, EmptiedLegacyFoldersGo)
{
    const auto legacy = getLegacyPresetFolder();
    ASSERT_TRUE (legacy.createDirectory().wasOk());
    legacy.getChildFile ("One.morvel").replaceWithText ("a");
    // A .DS_Store is written by the macOS Finder and does not count as content: the folder holding
    // it must go all the same, along with the one above it.
    legacy.getParentDirectory().getChildFile (".DS_Store").replaceWithText ("junk");

    EXPECT_EQ (listPresetFiles().size(), 1);
    EXPECT_FALSE (legacy.getParentDirectory().getParentDirectory().exists()); // .../Music/Tolvane
    EXPECT_TRUE (getUserPresetFolder().getChildFile ("One.morvel").existsAsFile());
}

TEST_F (MorvelStateTest, PresetFilesAndStepping)
{
    const auto folder = presetFolder();
    ASSERT_TRUE (processor->loadFactoryProgram (1));
    ASSERT_TRUE (processor->savePresetFile (folder.getChildFile ("Alpha.morvel")));
    EXPECT_EQ (processor->getPresetName(), "Alpha");
    // Saving makes the file the current preset, so the rack no longer counts as program 1 although
    // its sound is the same.
    EXPECT_EQ (processor->presetIndex.load(), -1);
    ASSERT_TRUE (processor->loadFactoryProgram (3));
    // Saved in the wrong order on purpose. Natural sorting puts 9 before 10, where a plain text
    // comparison would put 10 first because 1 comes before 9.
    ASSERT_TRUE (processor->savePresetFile (folder.getChildFile ("beta 10.morvel")));
    ASSERT_TRUE (processor->savePresetFile (folder.getChildFile ("beta 9.morvel")));

    const auto text = folder.getChildFile ("Alpha.morvel").loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    const auto xml = juce::parseXML (text);
    EXPECT_EQ (xml->getTagName(), "MorvelPreset");
    EXPECT_EQ (xml->getStringAttribute ("name"), "Alpha");
    EXPECT_EQ (xml->getStringAttribute ("version"), "1.1");
    // Mute is left out of a preset file, although a host state carries it.
    EXPECT_FALSE (text.contains ("mute"));

    const auto files = listPresetFiles();
    ASSERT_EQ (files.size(), 3);
    EXPECT_EQ (files[1].getFileName(), "beta 9.morvel"); // natural order

    // Stepping goes round a ring of the eleven programs followed by the files in list order. From
    // program 10 one step forward reaches files[0]; from program 0 one step back reaches files[2].
    ASSERT_TRUE (processor->loadFactoryProgram (10));
    ASSERT_TRUE (processor->stepPreset (1, files));
    EXPECT_EQ (processor->getPresetFile(), files[0]);
    EXPECT_EQ (processor->getPresetName(), "Alpha");
    EXPECT_EQ (processor->currentProgram.load(), 10) << "preset files leave the last program chosen";
    EXPECT_EQ (processor->getCurrentProgram(), -1) << "so that choosing program 10 again reaches the module";
    // Alpha was saved from program 1, so type 15 in the third slot shows that the file's rack was
    // loaded and not just its name.
    EXPECT_EQ (processor->getRack().slots[2].type, 15); // Glass Cathedral's shimmer

    ASSERT_TRUE (processor->stepPreset (1, files));
    EXPECT_EQ (processor->getPresetFile(), files[1]);

    ASSERT_TRUE (processor->loadFactoryProgram (0));
    ASSERT_TRUE (processor->stepPreset (-1, files));
    EXPECT_EQ (processor->getPresetFile(), files[2]);

    ASSERT_TRUE (processor->stepPreset (1, files)); // from the last file to the first program
    EXPECT_EQ (processor->presetIndex.load(), 0);

    ASSERT_TRUE (processor->loadFactoryProgram (10));
    // With no files the ring holds programs only, so 10 is followed directly by 0.
    ASSERT_TRUE (processor->stepPreset (1, {}));
    EXPECT_EQ (processor->presetIndex.load(), 0);
    // A step of 0 has no direction and is refused.
    EXPECT_FALSE (processor->stepPreset (0, files));
}

TEST_F (MorvelStateTest, UnreadablePresetFilesAreSkippedAndChangeNothing)
{
    const auto folder = presetFolder();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    // The first letters fix the list order, with three unusable files ahead of the good one: the
    // first lacks its closing root tag, the second has another root, and the third has two slots
    // where three are needed.
    folder.getChildFile ("A broken.morvel").replaceWithText ("<MorvelPreset><Rack>" + slotXml (1) + "</Rack>");
    folder.getChildFile ("B foreign.morvel").replaceWithText ("<KorvalenPreset/>");
    folder.getChildFile ("C small.morvel").replaceWithText ("<MorvelPreset><Rack>" + slotXml (1) + slotXml (2) + "</Rack></MorvelPreset>");
    ASSERT_TRUE (processor->loadFactoryProgram (4));
    ASSERT_TRUE (processor->savePresetFile (folder.getChildFile ("D good.morvel")));
    const auto files = listPresetFiles();
    // Listing does not judge content; all four files appear, and loading is what turns three away.
    ASSERT_EQ (files.size(), 4);

    ASSERT_TRUE (processor->loadFactoryProgram (0));
    const auto before = processor->getRack();
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FALSE (processor->loadPresetFile (files[i])) << files[i].getFileName();
        EXPECT_TRUE (racksEqual (processor->getRack(), before));
        EXPECT_EQ (processor->presetIndex.load(), 0);
    }

    ASSERT_TRUE (processor->loadFactoryProgram (10));
    // One step from program 10 passes over the three unusable files and stops at the fourth, so a
    // bad file does not block the way.
    ASSERT_TRUE (processor->stepPreset (1, files));
    EXPECT_EQ (processor->getPresetFile(), files[3]);
}

TEST_F (MorvelStateTest, ClipboardPatchRebuildsTheRackWithNewSerials)
{
    ASSERT_TRUE (processor->loadFactoryProgram (7));
    processor->toggleKnobLock (2, 3);
    processor->toggleSlotLock (1);
    // Muted only in the source, so that the check on the pasted rack can tell that mute stays
    // behind.
    processor->toggleSlotMute (0);
    const auto text = processor->copyPatchText();
    EXPECT_TRUE (text.startsWith ("<?xml"));
    EXPECT_TRUE (text.contains ("\r\n"));
    EXPECT_FALSE (text.contains ("mute"));
    // Wrapped at 60: a slot's thirteen attributes do not stand on one line.
    EXPECT_GT (juce::StringArray::fromLines (text).size(), 2 * processor->getRack().numSlots + 3);

    auto other = makePrepared();
    const auto serialsBefore = other->getRack();
    // White space around the text is accepted, as often comes along with copied text.
    ASSERT_TRUE (other->pastePatch ("  \n" + text + "\n"));
    const auto a = processor->getRack();
    const auto b = other->getRack();
    ASSERT_EQ (a.numSlots, b.numSlots);
    for (int i = 0; i < a.numSlots; ++i)
    {
        EXPECT_EQ (a.slots[i].type, b.slots[i].type);
        EXPECT_EQ (a.slots[i].variant, b.slots[i].variant);
        EXPECT_EQ (a.slots[i].locked, b.slots[i].locked);
        EXPECT_FALSE (b.slots[i].mute);
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ (a.slots[i].values[k], b.slots[i].values[k]);
            EXPECT_EQ (a.slots[i].knobLocks[k], b.slots[i].knobLocks[k]);
        }
        // Each pasted slot is compared with every slot of the old rack, not just the one in its
        // place: a serial used there must not come back for a new slot.
        for (int j = 0; j < serialsBefore.numSlots; ++j)
            EXPECT_NE (b.slots[i].serial, serialsBefore.slots[j].serial);
    }
    // The receiving processor keeps its own roll number, and a pasted patch has no preset name.
    EXPECT_EQ (b.rollNumber, serialsBefore.rollNumber);
    EXPECT_EQ (other->getPresetName(), "");

    const auto unchanged = other->getRack();
    // The first text is valid XML with the right root but no rack, the second is no XML at all.
    // Both must leave the rack untouched.
    EXPECT_FALSE (other->pastePatch ("<MorvelPreset version=\"1.1\"/>"));
    EXPECT_FALSE (other->pastePatch ("hello"));
    EXPECT_TRUE (racksEqual (other->getRack(), unchanged));
}

TEST_F (MorvelStateTest, NoAppDataFolderMeansNoListingAndNoSaving)
{
    const auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("morvel-no-home");
    ::setenv ("HOME", "/nonexistent-home-for-this-test", 1);
    // With no usable home the folder is an empty juce::File, which callers have to treat as no
    // folder.
    EXPECT_EQ (getUserPresetFolder(), juce::File());
    EXPECT_TRUE (listPresetFiles().isEmpty());
    // The target lies in the temporary folder and not under HOME, yet saving is refused too, and
    // nothing is written there.
    EXPECT_FALSE (processor->savePresetFile (scratch.getChildFile ("x.morvel")));
    EXPECT_FALSE (processor->savePresetFile (juce::File()));
    EXPECT_FALSE (scratch.getChildFile ("x.morvel").exists());
}

TEST_F (MorvelStateTest, APresetFileCutShortNeverLoads)
{
    const auto file = presetFolder().getChildFile ("Cut Short.morvel");
    ASSERT_TRUE (processor->loadFactoryProgram (2));
    ASSERT_TRUE (processor->savePresetFile (file));
    // Another program than the one in the file is loaded first, so a cut file that did get in
    // would change the patch text or the name compared below.
    ASSERT_TRUE (processor->loadFactoryProgram (7));
    tolvane::testing::expectEveryCutOfThePresetIsRefused (
        file, [this] (const juce::File& f) { return processor->loadPresetFile (f); },
        [this] { return processor->copyPatchText() + processor->getPresetName(); });
}

// A validator's state check from a thread of its own while blocks play and the timer runs: the
// random values roll and mutate the rack (other types, other slot counts) before the load, and
// every slot parameter must read the loaded rack's value the moment the load returns.
TEST_F (MorvelStateTest, AStateLoadIsWholeWhenItReturnsOnAnyThread)
{
    const auto result = tolvane::testing::runStateRounds (*processor, 200, { "Roll", "Mutate" }, 61);
    EXPECT_EQ (result.failedRounds, 0) << result.firstFailures.joinIntoString ("\n");
}

// A host that moves the knobs and at once loads a state while small blocks play: the moves
// belong to the rack the load replaces, and must not reach the loaded one in the moment between
// the rack's swap and its values reaching the parameters. The host's and the audio thread share
// one core, as on a busy machine, so the host is now and then stopped inside that moment.
TEST_F (MorvelStateTest, KnobsMovedJustBeforeALoadNeverReachTheLoadedRack)
{
    // Six slots with four knobs each: all 24 parameters belong to a slot that exists in the loaded
    // rack.
    ASSERT_TRUE (processor->loadFactoryProgram (9));
    const auto state = stateOf (*processor);
    std::vector<juce::RangedAudioParameter*> knobs;
    std::vector<float> loaded;
    for (int slot = 0; slot < 6; ++slot)
        for (int knob = 0; knob < 4; ++knob)
        {
            knobs.push_back (processor->getValueTreeState().getParameter (slotValueParamId (slot, knob)));
            ASSERT_NE (knobs.back(), nullptr);
            // Taken from the parameters themselves right after the load, so the later comparison
            // can be exact.
            loaded.push_back (knobs.back()->getValue());
        }

    cpu_set_t oneCore;
    CPU_ZERO (&oneCore);
    CPU_SET (sched_getcpu(), &oneCore);
    cpu_set_t before;
    // The previous set of cores is kept and put back at the end, since the pinning would otherwise
    // stay with this thread for the tests that follow.
    ASSERT_EQ (pthread_getaffinity_np (pthread_self(), sizeof (before), &before), 0);
    ASSERT_EQ (pthread_setaffinity_np (pthread_self(), sizeof (oneCore), &oneCore), 0);

    std::atomic<bool> playing { true };
    // No ASSERT may stand between here and the join: it would return from the test with the thread
    // still running, and destroying a joinable std::thread ends the program. The thread also uses
    // locals of this function by reference.
    std::thread audio ([&]
    {
        pthread_setaffinity_np (pthread_self(), sizeof (oneCore), &oneCore);
        juce::AudioBuffer<float> block (2, 16);
        juce::MidiBuffer none;
        while (playing.load())
        {
            // processBlock writes its output into the same buffer, so without clearing, each block
            // would feed the next.
            block.clear();
            processor->processBlock (block, none);
            // Waiting for the next buffer, as an audio thread does: on waking it takes the core
            // from the host wherever the host is.
            std::this_thread::sleep_for (std::chrono::microseconds (20));
        }
    });

    // Both ways must end in the same 24 values, because the state was saved from program 9 itself.
    const std::pair<const char*, std::function<void()>> loads[] = {
        { "a host state", [&] { processor->setStateInformation (state.getData(), (int) state.getSize()); } },
        { "a program change", [&] { processor->setCurrentProgram (9); } },
    };
    // A fixed seed repeats the knob values from run to run; how the two threads interleave still
    // varies.
    juce::Random random (17);
    juce::StringArray failures;
    for (const auto& [what, load] : loads)
    {
        // Each way of loading gets 1.5 seconds, since the moment in question is hit only by
        // chance. The first failing round ends the loop and also keeps the second way from
        // starting.
        const auto end = juce::Time::getMillisecondCounterHiRes() + 1500.0;
        for (int round = 0; juce::Time::getMillisecondCounterHiRes() < end && failures.isEmpty(); ++round)
        {
            // The load follows with no pause, so some of these moves may not have been picked up
            // by a block yet.
            for (auto* knob : knobs)
                knob->setValueNotifyingHost (random.nextFloat());
            load();
            // Read at once, without waiting for the timer: when the load returns, the parameters
            // must already show the new rack. A single late knob move fails the round.
            for (size_t i = 0; i < knobs.size(); ++i)
                if (knobs[i]->getValue() != loaded[i])
                    failures.add (juce::String (what) + ", round " + juce::String (round) + ": " + knobs[i]->getParameterID()
                                  + " " + juce::String (loaded[i]) + " / " + juce::String (knobs[i]->getValue()));
        }
    }
    // Stop, join, then restore: the join must come before the locals go out of scope.
    playing = false;
    audio.join();
    pthread_setaffinity_np (pthread_self(), sizeof (before), &before);
    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("\n");
}
