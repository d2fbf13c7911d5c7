/*
 * Checks the factory preset tables, the switching of programs and the reading, writing and listing
 * of preset files. Parameters fall into two groups: the 31 that a preset sets, and the ten in
 * notInASound that a preset must leave alone, together the 41 of the processor. Tests move
 * parameters to recognisable values first, so that a reset, a load and a refusal each leave a
 * different trace. File tests remove their temporary folders again when they finish.
 */
#include "plugins/quenbry/tests/QuenbryTestSupport.h"
#include "shared/testing/CutPresetFiles.h"

#include <cmath>

using qnby::testing::ProcessorFixture;
namespace presets = qnby::presets;

namespace
{
// The complement of getPresetParameterIds. A new parameter belongs either here or in the preset
// ids; presetLevel is part of a preset although it is a level.
const juce::StringArray notInASound { "mix", "inputGain", "outputGain", "limit", "sync", "seed", "randomSeed", "pauseOnStop",
                                      "freeze", "forget" };
} // namespace

TEST (QuenbryPresets, TablesHoldTheFactorySounds)
{
    const auto& all = presets::getFactoryPresets();
    ASSERT_EQ (all.size(), 29u);
    EXPECT_EQ (all.front().name, "Conversation");
    EXPECT_EQ (all.back().name, "Melting Clock");
    EXPECT_EQ (all[8].name, "Ghost Choir");
    // Preset 0 stands for the defaults, so it has no overrides, and no mood or category either.
    // The loop below therefore starts at 1.
    EXPECT_TRUE (all.front().mood.isEmpty() && all.front().category.isEmpty() && all.front().overrides.empty());
    EXPECT_EQ (presets::getPresetParameterIds().size(), 31);
    EXPECT_EQ (presets::getPresetParameterIds()[0], "patience");
    EXPECT_EQ (presets::getPresetParameterIds()[30], "presetLevel");
    for (size_t i = 1; i < all.size(); ++i)
    {
        EXPECT_TRUE (presets::getPresetMoods().contains (all[i].mood)) << all[i].name;
        EXPECT_TRUE (presets::getPresetCategories().contains (all[i].category)) << all[i].name;
        for (const auto& o : all[i].overrides)
            EXPECT_TRUE (presets::getPresetParameterIds().contains (o.parameterId)) << all[i].name << " " << o.parameterId;
    }
}

TEST_F (ProcessorFixture, ProgramsOutOfRangeChangeNothing)
{
    // A value that is not the default, so an ignored index can be told from one that falls back to
    // program 0 and resets the sound.
    setPlain ("cheek", 77.0f);
    for (int index : { -1, 29 })
    {
        processor->setCurrentProgram (index);
        EXPECT_EQ (processor->getCurrentProgram(), 0);
        EXPECT_FLOAT_EQ (plain ("cheek"), 77.0f);
    }
    EXPECT_EQ (processor->getProgramName (29), "");
    EXPECT_EQ (processor->getProgramName (0), "Conversation");
    EXPECT_EQ (processor->getNumPrograms(), 29);
}

TEST_F (ProcessorFixture, ProgramZeroResetsTheSoundAndKeepsTheRest)
{
    processor->setCurrentProgram (28);
    EXPECT_EQ (processor->getCurrentPresetName(), "Melting Clock");
    EXPECT_FLOAT_EQ (plain ("memory"), 45.0f);
    EXPECT_FLOAT_EQ (plain ("pitchMinor"), 1.0f);
    // setPlain expects plain units, so the top of the normalised range is converted for each
    // parameter. Reading back exactly 1.0 after the program change proves that the value was not
    // touched.
    for (const auto& id : notInASound)
        setPlain (id, parameter (id).convertFrom0to1 (1.0f));

    processor->setCurrentProgram (0);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_EQ (processor->getCurrentPresetName(), "Conversation");
    for (const auto& id : presets::getPresetParameterIds())
        EXPECT_FLOAT_EQ (parameter (id).getValue(), parameter (id).getDefaultValue()) << id;
    for (const auto& id : notInASound)
        EXPECT_FLOAT_EQ (parameter (id).getValue(), 1.0f) << id;
}

TEST_F (ProcessorFixture, PresetFileRoundTripsItsValues)
{
    processor->setCurrentProgram (22);
    // An edit on top of the program, so the file has to carry the current values and not just
    // those of preset 22.
    setPlain ("patience", 0.8f);
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("quenbry-roundtrip/Dawn.quenbry");
    // Removes leftovers of an earlier run and makes sure that writePresetFile has to create the
    // folder itself.
    file.getParentDirectory().deleteRecursively();
    ASSERT_TRUE (presets::writePresetFile (processor->parameters, file)) << "creates the missing folder";

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml"));
    EXPECT_TRUE (text.contains ("\r\n"));
    EXPECT_TRUE (text.contains ("<QuenbryPreset version=\"1.0\" patience="));

    juce::Array<float> before;
    for (const auto& id : presets::getPresetParameterIds())
        before.add (parameter (id).getValue());
    // Puts the preset parameters back to their defaults, so the values compared below can only
    // come from the file.
    processor->setCurrentProgram (0);
    ASSERT_TRUE (presets::readPresetFile (processor->parameters, file));
    for (int i = 0; i < before.size(); ++i)
        EXPECT_FLOAT_EQ (parameter (presets::getPresetParameterIds()[i]).getValue(), before[i]) << presets::getPresetParameterIds()[i];
    file.getParentDirectory().deleteRecursively();
}

TEST_F (ProcessorFixture, PresetTextIsReadByTheRules)
{
    struct Case
    {
        const char* name;
        const char* text;
        bool accepted;
        float memory, cheek;
    };
    // An accepted text sets the parameters it does not mention to their defaults: with the version
    // alone, memory goes from 50 to 30 and cheek to 40. Values that are no number become 0 and are
    // then clamped, which gives 10 for memory, the bottom of its range, and 0 for cheek. A refused
    // text leaves both at 50.
    const Case cases[] = {
        { "version alone", "<QuenbryPreset version=\"1.0\"/>", true, 30.0f, 40.0f },
        { "snapped to the step", "<QuenbryPreset memory=\"12.34\" cheek=\"12.34\"/>", true, 12.0f, 12.3f },
        { "clamped to the range", "<QuenbryPreset memory=\"75\" cheek=\"-5\"/>", true, 60.0f, 0.0f },
        { "not a number reads as 0", "<QuenbryPreset memory=\"nan\" cheek=\"abc\"/>", true, 10.0f, 0.0f },
        { "another root", "<QuenbryParams memory=\"20\"/>", false, 50.0f, 50.0f },
        { "a preset document of another product", "<?xml version=\"1.0\"?><WendrickPreset memory=\"20\"/>", false, 50.0f, 50.0f },
        { "not XML", "memory=20", false, 50.0f, 50.0f },
    };
    for (const auto& c : cases)
    {
        // 50 is the default of neither parameter, so an untouched value differs from a reset one.
        setPlain ("memory", 50.0f);
        setPlain ("cheek", 50.0f);
        EXPECT_EQ (presets::applyPresetText (processor->parameters, c.text), c.accepted) << c.name;
        EXPECT_NEAR (plain ("memory"), c.memory, 1e-4f) << c.name;
        EXPECT_NEAR (plain ("cheek"), c.cheek, 1e-4f) << c.name;
        for (auto* p : processor->getParameters())
            EXPECT_TRUE (std::isfinite (p->getValue())) << c.name;
    }
}

TEST_F (ProcessorFixture, UserPresetsAreListedInNaturalOrder)
{
    const auto folder = presets::getUserPresetFolder();
    ASSERT_NE (folder, juce::File());
    EXPECT_TRUE (folder.getFullPathName().endsWith (".config/Tolvane/Quenbry/Presets"));
    folder.deleteRecursively();
    EXPECT_TRUE (presets::listUserPresetFiles().isEmpty());

    // Only three of these may be listed: other.txt has the wrong extension and inner.quenbry lies
    // in a subfolder. Numbers compare by value, so x9 comes before x10, where plain text order
    // would put x10 first.
    for (const char* name : { "x10.quenbry", "x9.quenbry", "Alpha.quenbry", "other.txt", "sub/inner.quenbry" })
    {
        auto file = folder.getChildFile (name);
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("<QuenbryPreset/>");
    }
    const auto listed = presets::listUserPresetFiles();
    ASSERT_EQ (listed.size(), 3);
    EXPECT_EQ (listed[0].getFileName(), "Alpha.quenbry");
    EXPECT_EQ (listed[1].getFileName(), "x9.quenbry");
    EXPECT_EQ (listed[2].getFileName(), "x10.quenbry");
    // False in both directions means that the names count as equal: case is ignored and the folder
    // is not compared. A sort needs this, as a comparison that is true both ways has no valid
    // order.
    EXPECT_FALSE (presets::comparePresetFileNames (juce::File ("/a/b.c/Lead.quenbry"), juce::File ("/z/lead.quenbry")));
    EXPECT_FALSE (presets::comparePresetFileNames (juce::File ("/z/lead.quenbry"), juce::File ("/a/b.c/Lead.quenbry")));
    EXPECT_TRUE (presets::comparePresetFileNames (juce::File ("/b/a.quenbry"), juce::File ("/a/b.quenbry")))
        << "folders do not take part";
}

TEST_F (ProcessorFixture, WithoutAnAppDataFolderNothingIsListedOrWritten)
{
    // Must stay alive until the last check, because its destructor puts HOME back.
    const qnby::testing::NoHomeFolder noHome;
    EXPECT_EQ (presets::getUserPresetFolder(), juce::File());
    EXPECT_TRUE (presets::listUserPresetFiles().isEmpty());
    EXPECT_FALSE (presets::writePresetFile (processor->parameters, presets::getUserPresetFolder()));
    EXPECT_FALSE (processor->savePresetFile (juce::File()));
}

TEST_F (ProcessorFixture, APresetFileCutShortNeverLoads)
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("quenbry-cut/Cut Short.quenbry");
    processor->setCurrentProgram (22);
    ASSERT_TRUE (processor->savePresetFile (file));
    // Another program than the saved one, so a load that went through would change the values.
    processor->setCurrentProgram (5);
    tolvane::testing::expectEveryCutOfThePresetIsRefused (
        file, [this] (const juce::File& f) { return processor->loadPresetFile (f); },
        [this] { return tolvane::testing::parameterValuesOf (*processor) + processor->getCurrentPresetName(); });
    file.getParentDirectory().deleteRecursively();
}
