/*
 * Runs a real processor's preset manager through saving, loading, pasting, stepping and A/B swaps,
 * then compares parameter values, preset name and sound text with what went in. Most tests share a
 * fixture whose manager works in an emptied scratch folder, so saved sounds really pass through
 * disk. Loading and stepping go by preset name: a user preset is found by its file name and
 * reports program -1, while factory presets report their index. Tests therefore move the live
 * sound away after saving, so that a match afterwards can only come from the file.
 */
#include "KorvalenTestSupport.h"

#include "plugins/korvalen/presets/FactoryPresets.h"
#include "plugins/korvalen/presets/SoundText.h"
#include "shared/testing/Plughost.h"
#include "shared/testing/CutPresetFiles.h"
#include "shared/testing/HostProgramView.h"
#include "shared/testing/RestoredUserPreset.h"

#include <gtest/gtest.h>

using namespace krvn::testing;
using krvn::presets::canonicalSoundText;

namespace
{
struct PresetFixture : public ::testing::Test
{
    // The folder carries the running test's name, so tests don't see each other's files. Emptying
    // it first matters because getUserPresetNames and stepPreset depend on which files are there,
    // and presets left by an earlier run would change their answers.
    void SetUp() override
    {
        folder = tolvane::testing::scratchFolder ("presets-" + juce::String (::testing::UnitTest::GetInstance()->current_test_info()->name()));
        folder.deleteRecursively();
        processor.presetManager.setPresetFolder (folder);
    }

    // Saving tests pass a bare name, since saveSoundPreset and saveMorphPreset add ".krvnpreset"
    // themselves. Tests that write or read a file directly must spell the extension out.
    juce::File fileFor (const juce::String& fileName) const { return folder.getChildFile (fileName); }

    juce::File folder;
    KorvalenProcessor processor;
};

TEST (KorvalenSoundText, LiveSoundHas37ParamsAndNoPluginWideOnes)
{
    KorvalenProcessor processor;
    auto xml = krvn::presets::createSoundPresetXml (processor.parameters, "x");
    EXPECT_EQ (xml->getNumChildElements(), 37);
    // Parameters that belong to the whole plug-in must stay out of the text, or loading a sound
    // would change them too.
    for (auto* param : xml->getChildIterator())
        EXPECT_FALSE (krvn::presets::isNonSoundParameter (param->getStringAttribute ("id")))
            << param->getStringAttribute ("id");
    // The live text is a single line and names the preset a new processor starts on. A saved file
    // holds the same kind of element, but with a declaration and CRLF line breaks.
    const auto text = processor.presetManager.getCurrentSoundText();
    EXPECT_TRUE (text.startsWith ("<KorvalenPreset name=\"Lucid Morning\" version=\"1.0.0\"><PARAM id=\"tapeOn\""));
    EXPECT_FALSE (text.containsChar ('\n'));
}

TEST (KorvalenSoundText, CanonicalTextIgnoresOrderAndNumberForm)
{
    // The canonical form sorts by id, writes four decimals and ignores the root tag and its name.
    // So 0.50000001 becomes 0.5000 and 138 becomes 138.0000, which makes a and b equal, while
    // 0.5001 still differs in the last decimal kept.
    const auto a = canonicalSoundText ("<KorvalenPreset><PARAM id=\"mix\" value=\"0.5\"/><PARAM id=\"order\" value=\"138\"/></KorvalenPreset>");
    const auto b = canonicalSoundText ("<X name=\"other\"><PARAM id=\"order\" value=\"138.0\"/><PARAM id=\"mix\" value=\"0.50000001\"/></X>");
    const auto c = canonicalSoundText ("<KorvalenPreset><PARAM id=\"mix\" value=\"0.5001\"/><PARAM id=\"order\" value=\"138\"/></KorvalenPreset>");
    EXPECT_EQ (a, "mix=0.5000;order=138.0000");
    EXPECT_EQ (a, b);
    EXPECT_NE (a, c);
    EXPECT_EQ (canonicalSoundText ("<KorvalenPreset><PARAM id=\"filterMove\" value=\"-0.2\"/></KorvalenPreset>"), "filterMove=-0.2000");
    // A child that is not a PARAM adds nothing, and text that does not parse gives the same empty
    // result, so an empty string means there is no sound to compare.
    EXPECT_EQ (canonicalSoundText ("<KorvalenPreset><B/></KorvalenPreset>"), "");
    EXPECT_EQ (canonicalSoundText ("not xml"), "");
}

// With a user preset loaded the host's "Program" keeps the program it showed, and picking that
// program loads it; a program the window chooses is shown.
TEST_F (PresetFixture, TheHostIsToldOnlyProgramsWhileAUserPresetPlays)
{
    // Holds program 3's untouched values and name, to compare with the processor after it has been
    // through the user preset.
    KorvalenProcessor reference;
    reference.setCurrentProgram (3);

    tolvane::testing::HostProgramView host (processor);
    // "Mine" is saved from program 9 and later loaded over program 3, so the two sounds differ and
    // the host's program number cannot be mistaken for the sound that plays.
    host.pick (9);
    ASSERT_TRUE (processor.presetManager.saveSoundPreset (fileFor ("Mine")));

    host.pick (3);
    ASSERT_TRUE (processor.presetManager.loadUserPreset ("Mine"));
    EXPECT_EQ (processor.presetManager.getPresetName(), "Mine");
    EXPECT_EQ (host.shown(), 3);

    // The host already shows 3, so this pick leaves the number as it was. It must still load the
    // program, replacing the values that came from "Mine".
    host.pick (3);
    EXPECT_EQ (tolvane::testing::parameterValuesOf (processor), tolvane::testing::parameterValuesOf (reference));
    EXPECT_EQ (processor.presetManager.getPresetName(), reference.presetManager.getPresetName());

    ASSERT_TRUE (processor.presetManager.loadUserPreset ("Mine"));
    processor.presetManager.loadFactoryPreset (12); // as the window does
    EXPECT_EQ (host.shown(), 12);
    EXPECT_TRUE (host.everyValueToldIsNormalised()) << host.toldValues();
}

// A host restoring a project that holds a user preset is told a program, and picking it loads it.
TEST_F (PresetFixture, ARestoredUserPresetIsToldAsAProgram)
{
    processor.setCurrentProgram (9);
    ASSERT_TRUE (processor.presetManager.saveSoundPreset (fileFor ("Mine")));
    // The user preset has to be the current one when the state is taken, so that the state
    // describes a user preset and not program 9.
    ASSERT_TRUE (processor.presetManager.loadUserPreset ("Mine"));
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    // The helper is handed a way to make processors, and each one is pointed at the folder holding
    // "Mine" before it is returned, ahead of any restore.
    tolvane::testing::expectRestoredUserPresetToldAsAProgram (
        [this]
        {
            auto module = std::make_unique<KorvalenProcessor>();
            module->presetManager.setPresetFolder (folder);
            return module;
        },
        state);
}

TEST_F (PresetFixture, SavedSoundPresetUsesTheFileForm)
{
    ASSERT_TRUE (processor.presetManager.saveSoundPreset (fileFor ("My Sound")));
    const auto file = fileFor ("My Sound.krvnpreset");
    ASSERT_TRUE (file.existsAsFile());
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_TRUE (text.contains ("\r\n<KorvalenPreset name=\"My Sound\" version=\"1.0.0\">\r\n  <PARAM id=\"tapeOn\""));
    auto xml = juce::parseXML (file);
    EXPECT_EQ (xml->getNumChildElements(), 37);
    EXPECT_EQ (processor.presetManager.getPresetName(), "My Sound");
    EXPECT_EQ (processor.presetManager.getUserPresetNames(), juce::StringArray ("My Sound"));
}

TEST_F (PresetFixture, MorphFileAttributesAreLimitedOnRead)
{
    // SetUp deleted the folder, and this test writes its file by hand, so the folder has to exist
    // first.
    folder.createDirectory();
    // Each attribute tests one rule: glideBars 9 is cut to 6, autoShape -3 is raised to 0, and
    // "yes" counts as on. No seconds are given, and morphSeconds then reads 2. Of the two B
    // elements the first one, with 0.1, becomes the other sound.
    const auto text = juce::String ("<KorvalenPreset name=\"whatever\" morph=\"1\" glideBars=\"9\" autoShape=\"-3\" auto=\"yes\">")
                      + "<PARAM id=\"spaceMix\" value=\"0.7\"/><B><PARAM id=\"spaceMix\" value=\"0.1\"/></B>"
                      + "<B><PARAM id=\"spaceMix\" value=\"0.9\"/></B></KorvalenPreset>";
    ASSERT_TRUE (fileFor ("Wide.krvnpreset").replaceWithText (text));

    auto& manager = processor.presetManager;
    // Asked before loading, so the answer has to come from the file and not from the live state.
    EXPECT_TRUE (manager.isUserMorphPreset ("Wide"));
    ASSERT_TRUE (manager.loadUserPreset ("Wide"));
    EXPECT_EQ (manager.getParameterPlainValue ("morphBars"), 6.0f);
    EXPECT_EQ (manager.getParameterPlainValue ("morphShape"), 0.0f);
    EXPECT_NEAR (manager.getParameterPlainValue ("morphSeconds"), 2.0f, 1.0e-4f);
    EXPECT_EQ (manager.getParameterPlainValue ("morphAuto"), 1.0f);
    EXPECT_NEAR (manager.getParameterPlainValue ("spaceMix"), 0.7f, 1.0e-6f);
    EXPECT_EQ (manager.getPresetName(), "Wide"); // the file's name, never its "name" attribute
    EXPECT_TRUE (manager.getOtherSoundText().contains ("value=\"0.1"));
    EXPECT_FALSE (manager.hasUnsavedMorph());
    EXPECT_EQ (processor.getCurrentProgram(), -1);
}

TEST_F (PresetFixture, NamesWithDroppedCharactersStillLoadAndStep)
{
    auto& manager = processor.presetManager;
    setPlain (processor, "spaceMix", 0.77f);
    ASSERT_TRUE (manager.saveSoundPreset (fileFor ("Bass, deep")));
    // Moves the live value off 0.77 after the save, so the 0.77 read further down must come from
    // the file.
    setPlain (processor, "spaceMix", 0.1f);
    ASSERT_TRUE (manager.getUserPresetNames().contains ("Bass, deep"));

    manager.loadFactoryPreset (0);
    ASSERT_TRUE (manager.loadUserPreset ("Bass, deep"));
    EXPECT_NEAR (manager.getParameterPlainValue ("spaceMix"), 0.77f, 1.0e-6f);
    EXPECT_EQ (manager.getPresetName(), "Bass, deep");
    EXPECT_EQ (processor.getCurrentProgram(), -1);

    juce::String next;
    // stepPreset only reports the target and loads nothing, so both calls start from "Bass, deep".
    // Going back from the only user preset gives 80, the last factory index.
    EXPECT_EQ (manager.stepPreset (1, next), 0); // the only user preset wraps to the first factory one
    EXPECT_EQ (manager.stepPreset (-1, next), 80);

    // A name that escapes the folder never reaches a file outside it.
    EXPECT_FALSE (manager.loadUserPreset ("../Bass, deep"));
}

TEST_F (PresetFixture, SteppingWalksFactoryThenUserPresets)
{
    auto& manager = processor.presetManager;
    ASSERT_TRUE (manager.saveSoundPreset (fileFor ("b2")));
    ASSERT_TRUE (manager.saveSoundPreset (fileFor ("B10")));
    ASSERT_TRUE (manager.saveSoundPreset (fileFor ("a")));
    // The order ignores case and compares digits as numbers: "a" comes before "B10", and 2 before
    // 10. A plain character compare would put "B10" first.
    EXPECT_EQ (manager.getUserPresetNames(), juce::StringArray ("a", "b2", "B10"));

    juce::String user;
    // Setting the name is enough to move the starting point, because stepping looks up the current
    // name. From the last user preset, a step forward wraps to factory index 0.
    manager.setPresetName ("B10");
    EXPECT_EQ (manager.stepPreset (1, user), 0);
    manager.loadFactoryPreset (0);
    // A result of -1 means the target is a user preset, whose name is then in the second argument.
    EXPECT_EQ (manager.stepPreset (-1, user), -1);
    EXPECT_EQ (user, "B10");
    manager.setPresetName ("Empty Bench");
    EXPECT_EQ (manager.stepPreset (1, user), 41);
    // A name found in neither list has no position, so a step forward starts at the first factory
    // preset and a step back at the last user preset.
    manager.setPresetName ("nowhere");
    EXPECT_EQ (manager.stepPreset (1, user), 0);
    EXPECT_EQ (manager.stepPreset (-1, user), -1);
    EXPECT_EQ (user, "B10");

    // Unlike stepPreset, this call loads its target. The name is still "nowhere", so going back
    // lands on "B10", and the next step forward wraps to the first factory preset.
    manager.loadNeighbourPreset (-1);
    EXPECT_EQ (manager.getPresetName(), "B10");
    manager.loadNeighbourPreset (1);
    EXPECT_EQ (manager.getPresetName(), "Lucid Morning");
    EXPECT_TRUE (manager.isNeighbourMorph (-1) == false);
}

TEST_F (PresetFixture, NotAPresetChangesNothing)
{
    auto& manager = processor.presetManager;
    folder.createDirectory();
    // This file is well-formed and holds a known parameter id, so its root tag is the only reason
    // to refuse it. canonicalSoundText is looser and reads any root.
    fileFor ("Foreign.krvnpreset").replaceWithText ("<OtherPreset><PARAM id=\"spaceMix\" value=\"0.9\"/></OtherPreset>");
    fileFor ("Broken.krvnpreset").replaceWithText ("<KorvalenPreset><PARAM id=");
    const auto before = manager.getCurrentSoundText();

    EXPECT_FALSE (manager.loadUserPreset ("Foreign"));
    EXPECT_FALSE (manager.loadUserPreset ("Broken"));
    EXPECT_FALSE (manager.loadUserPreset ("Missing"));
    EXPECT_FALSE (manager.loadSoundText ("garbage", "x"));
    // A sound without a single PARAM is no sound: the paste fails and keeps the name.
    EXPECT_FALSE (manager.loadSoundText ("<KorvalenPreset name=\"n\"><Other/></KorvalenPreset>", "pasted sound"));
    // The text carries the values as well as the name, so one comparison shows that no failed load
    // left part of itself behind.
    EXPECT_EQ (manager.getCurrentSoundText(), before);
    EXPECT_EQ (manager.getPresetName(), "Lucid Morning");
}

TEST_F (PresetFixture, PasteAppliesTheSoundAndNamesIt)
{
    auto& manager = processor.presetManager;
    // One bad entry does not fail the paste: spaceMix is applied, the unknown id is skipped, and
    // "nan" leaves tapeDrive reading 0.35. With an empty name argument the text's own name is
    // used, and "pasted sound" stands in when the text has none either.
    ASSERT_TRUE (manager.loadSoundText ("<KorvalenPreset name=\"Kept\"><PARAM id=\"spaceMix\" value=\"0.6\"/>"
                                        "<PARAM id=\"output\" value=\"6\"/><PARAM id=\"nonsense\" value=\"1\"/>"
                                        "<PARAM id=\"tapeDrive\" value=\"nan\"/></KorvalenPreset>",
                                        {}));
    EXPECT_NEAR (manager.getParameterPlainValue ("spaceMix"), 0.6f, 1.0e-6f);
    EXPECT_EQ (manager.getParameterPlainValue ("output"), 0.0f); // not part of a sound
    EXPECT_NEAR (manager.getParameterPlainValue ("tapeDrive"), 0.35f, 1.0e-6f);
    EXPECT_EQ (manager.getPresetName(), "Kept");

    ASSERT_TRUE (manager.loadSoundText ("<KorvalenPreset><PARAM id=\"spaceMix\" value=\"0.2\"/></KorvalenPreset>", {}));
    EXPECT_EQ (manager.getPresetName(), "pasted sound");
}

TEST_F (PresetFixture, SavingWithoutAnAppDataFolderFails)
{
    auto& manager = processor.presetManager;
    // An empty juce::File stands for having no preset folder. Queries then answer with nothing
    // instead of failing, and the empty file they hand out makes the save return false.
    manager.setPresetFolder ({});
    EXPECT_EQ (manager.getUserPresetFile ("x"), juce::File());
    EXPECT_TRUE (manager.getUserPresetNames().isEmpty());
    EXPECT_FALSE (manager.userPresetExists ("x"));
    EXPECT_FALSE (manager.saveSoundPreset (manager.getUserPresetFile ("x")));
    // fileFor still builds on the fixture's own folder, so this path has a parent, but its name is
    // only spaces.
    EXPECT_FALSE (manager.saveSoundPreset (fileFor ("   ")));
}

TEST_F (PresetFixture, MorphPresetRoundTripsBothSounds)
{
    auto& manager = processor.presetManager;
    setPlain (processor, "spaceMix", 0.11f);
    manager.toggleSlot(); // B edited, a copy of A in "abOther"
    setPlain (processor, "spaceMix", 0.88f);
    setPlain (processor, "morphBars", 5.0f);
    // The save is made while B is live, yet loading the file starts in slot 0 with A's 0.11 and
    // keeps 0.88 as the other sound. Each sound has to be written to its own side, whichever one
    // is being edited.
    ASSERT_TRUE (manager.saveMorphPreset (fileFor ("Pair")));
    EXPECT_FALSE (manager.hasUnsavedMorph());

    // A second processor has none of the first one's memory, so both sounds and morphBars can only
    // come from the file.
    KorvalenProcessor fresh;
    fresh.presetManager.setPresetFolder (folder);
    ASSERT_TRUE (fresh.presetManager.loadUserPreset ("Pair"));
    EXPECT_EQ (fresh.presetManager.getSlot(), 0);
    EXPECT_NEAR (fresh.presetManager.getParameterPlainValue ("spaceMix"), 0.11f, 1.0e-6f);
    EXPECT_TRUE (canonicalSoundText (fresh.presetManager.getOtherSoundText()).contains ("spaceMix=0.8800"));
    EXPECT_EQ (fresh.presetManager.getParameterPlainValue ("morphBars"), 5.0f);
    // The fingerprints must agree even though one state was edited and saved and the other only
    // loaded.
    EXPECT_EQ (fresh.presetManager.getStateFingerprint(), manager.getStateFingerprint());
}

TEST_F (PresetFixture, SlotsSwapTheSoundsAndKeepTheLockedMix)
{
    auto& manager = processor.presetManager;
    // The other slot starts out empty. The first toggle fills it with a copy of the live sound, so
    // both sides match at first, and the morph parameter follows the slot: 0 for A, 1 for B.
    EXPECT_EQ (manager.getOtherSoundText(), "");
    manager.toggleSlot();
    EXPECT_EQ (manager.getSlot(), 1);
    EXPECT_EQ (manager.getParameterPlainValue ("morph"), 1.0f);
    EXPECT_EQ (canonicalSoundText (manager.getOtherSoundText()), canonicalSoundText (manager.getCurrentSoundText()));

    // Both edits are made on B. Back on A, spaceMix returns to A's 0.3, but mix stays at 0.4
    // because it is not swapped until mixMorph is on.
    setPlain (processor, "mix", 0.4f);
    setPlain (processor, "spaceMix", 0.9f);
    manager.toggleSlot();
    EXPECT_EQ (manager.getSlot(), 0);
    EXPECT_EQ (manager.getParameterPlainValue ("morph"), 0.0f);
    EXPECT_NEAR (manager.getParameterPlainValue ("spaceMix"), 0.3f, 1.0e-6f);
    EXPECT_NEAR (manager.getParameterPlainValue ("mix"), 0.4f, 1.0e-6f); // locked

    setPlain (processor, "mixMorph", 1.0f);
    manager.toggleSlot();
    EXPECT_NEAR (manager.getParameterPlainValue ("mix"), 0.4f, 1.0e-6f); // B's mix was 0.4 too
    EXPECT_TRUE (manager.hasUnsavedMorph());
}
} // namespace

namespace
{
TEST_F (PresetFixture, AUserPresetNamedLikeAFactoryOneWins)
{
    auto& manager = processor.presetManager;
    ASSERT_TRUE (manager.saveSoundPreset (fileFor ("Dub Bass")));
    ASSERT_TRUE (manager.saveSoundPreset (fileFor ("Zed")));
    // The last save left the name at "Zed", so it is set back here. "Dub Bass" is both a factory
    // and a user name, and the user preset is found first: the program is -1 and the next step is
    // the user's "Zed".
    manager.setPresetName ("Dub Bass");
    EXPECT_EQ (processor.getCurrentProgram(), -1);
    juce::String user;
    EXPECT_EQ (manager.stepPreset (1, user), -1);
    EXPECT_EQ (user, "Zed");
}

TEST_F (PresetFixture, SlotStateCallsBackOnlyOnAChange)
{
    auto& manager = processor.presetManager;
    int calls = 0;
    manager.onSlotChanged = [&calls] { ++calls; };
    // Slot 0 with an empty other sound is already the state, so nothing is reported.
    // copySoundToOther then changes the other text and counts once, and setting that same text
    // again adds no call.
    manager.setSlotState (0, "");
    EXPECT_EQ (calls, 0);
    manager.copySoundToOther();
    EXPECT_EQ (calls, 1);
    manager.setSlotState (0, manager.getOtherSoundText());
    EXPECT_EQ (calls, 1);
}
} // namespace

TEST_F (PresetFixture, AFileCutShortNeverLoads)
{
    struct Case
    {
        const char* name;
        bool morph;
    };
    const Case cases[] = { { "Cut Sound", false }, { "Cut Morph", true } };

    for (const auto& c : cases)
    {
        auto& presets = processor.presetManager;
        // Every case saves program 4 and then moves to program 9, so a cut file that did load
        // would show up as changed values or a changed name.
        processor.setCurrentProgram (4);
        ASSERT_TRUE (c.morph ? presets.saveMorphPreset (fileFor (c.name)) : presets.saveSoundPreset (fileFor (c.name))) << c.name;
        processor.setCurrentProgram (9);
        // The load goes by name, so it reads whatever the file holds at that moment. The snapshot
        // joins the values and the name, which also catches a refusal that had already changed one
        // of them.
        tolvane::testing::expectEveryCutOfThePresetIsRefused (
            fileFor (juce::String (c.name) + ".krvnpreset"),
            [&presets, &c] (const juce::File&) { return presets.loadUserPreset (c.name); },
            [this] { return tolvane::testing::parameterValuesOf (processor) + processor.presetManager.getPresetName(); });
    }
}
