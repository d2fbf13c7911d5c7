/*
 * Drives the preset manager through a whole CresswinProcessor and reads back parameter values, the
 * current preset name and the program number. Presets come from the factory programs, from files
 * saved through the manager, and from files written by hand to get partial or foreign content. A
 * program number of -1 means that the current sound is no factory program. Files in the user
 * preset folder change what later loads and steps find, so the order of writing and loading
 * matters.
 */
#include "plugins/cresswin/processor/CresswinProcessor.h"
#include "plugins/cresswin/tests/ProcessorTestSupport.h"
#include "shared/testing/CutPresetFiles.h"

#include <gtest/gtest.h>

namespace
{
// Gives the value in the parameter's own units, not the 0 to 1 that a host sees. The id must name
// an existing ranged parameter.
float plain (CresswinProcessor& p, const char* id)
{
    auto* param = dynamic_cast<juce::RangedAudioParameter*> (p.parameters.getParameter (id));
    return param->convertFrom0to1 (param->getValue());
}

// Writes straight to the preset's path, past writePresetXml, so a test decides the exact content.
// The folder is created first because nothing may have been saved yet.
void writeUserPreset (CresswinProcessor& p, const juce::String& name, const juce::String& body)
{
    auto file = p.presetManager.getUserPresetFile (name);
    file.getParentDirectory().createDirectory();
    file.replaceWithText (body);
}
} // namespace

TEST (CresswinPresets, FactoryPresetsStartFromInitAndKeepGainAndOutput)
{
    CresswinProcessor p;
    setPlain (p, "inputGain", 0.8f);
    setPlain (p, "output", 1.0f);
    p.setCurrentProgram (13);
    EXPECT_EQ (plain (p, "loop"), 1.0f);
    // Program 13 has just switched loop on. Finding it off after program 8 shows that a program
    // starts from the init values and not from the sound before it.
    p.setCurrentProgram (8);
    EXPECT_EQ (plain (p, "loop"), 0.0f);
    EXPECT_EQ (plain (p, "time"), 0.0f);
    EXPECT_EQ (plain (p, "space"), 1.0f);
    EXPECT_NEAR (plain (p, "inputGain"), 0.8f, 1.0e-6f);
    EXPECT_EQ (plain (p, "output"), 1.0f);
    EXPECT_EQ (p.getCurrentProgram(), 8);
    EXPECT_EQ (p.presetManager.getPresetName(), "Optical Tremolo");
}

TEST (CresswinPresets, SavedFilesHoldSixteenValuesAndLoadOnlyWhatTheyName)
{
    CresswinProcessor p;
    setPlain (p, "echoMix", 0.4f);
    ASSERT_TRUE (p.presetManager.writePresetXml ("  Wide Jet  "));
    auto file = p.presetManager.getUserPresetFile ("Wide Jet");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (p.presetManager.getPresetName(), "Wide Jet");

    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "CresswinPreset");
    EXPECT_EQ (xml->getStringAttribute ("name"), "Wide Jet");
    EXPECT_EQ (xml->getStringAttribute ("version"), "1.1.0");
    int count = 0;
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
    {
        ++count;
        EXPECT_NE (child->getStringAttribute ("id"), "inputGain");
        EXPECT_NE (child->getStringAttribute ("id"), "output");
    }
    // Another parameter stored in presets changes this count.
    EXPECT_EQ (count, 16);

    // One good value, one for a parameter that presets leave alone and one that is not finite: the
    // load succeeds and takes only depth.
    writeUserPreset (p, "Partial", "<CresswinPreset><PARAM id=\"depth\" value=\"0.9\"/><PARAM id=\"inputGain\" value=\"0\"/>"
                                   "<PARAM id=\"manual\" value=\"inf\"/></CresswinPreset>");
    setPlain (p, "manual", 0.2f);
    ASSERT_TRUE (p.presetManager.readPresetXml ("Partial"));
    EXPECT_NEAR (plain (p, "depth"), 0.9f, 1.0e-6f);
    EXPECT_NEAR (plain (p, "echoMix"), 0.4f, 1.0e-6f) << "absent values stay";
    EXPECT_NEAR (plain (p, "inputGain"), 0.5f, 1.0e-6f) << "never part of a preset";
    EXPECT_NEAR (plain (p, "manual"), 0.2f, 1.0e-6f) << "an unreadable number keeps the value";
    EXPECT_EQ (p.getCurrentProgram(), -1);

    writeUserPreset (p, "Foreign", "<GatteryPreset/>");
    EXPECT_FALSE (p.presetManager.readPresetXml ("Foreign"));
    EXPECT_EQ (p.presetManager.getPresetName(), "Partial");
}

TEST (CresswinPresets, AUserPresetNamedLikeAFactoryOneIsNoProgram)
{
    CresswinProcessor p;
    writeUserPreset (p, "Chorus", "<CresswinPreset/>");
    // Program 5 is Chorus, but the user file of that name takes its place.
    p.setCurrentProgram (5);
    EXPECT_EQ (p.getCurrentProgram(), -1);
    EXPECT_EQ (p.presetManager.findFactoryIndex ("Chorus"), -1);
    ASSERT_TRUE (p.presetManager.deleteUserPreset ("Chorus"));
    EXPECT_EQ (p.presetManager.getPresetName(), "Init") << "deleting the current preset falls back to Init";
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_TRUE (p.presetManager.deleteUserPreset ("Never There"));
}

TEST (CresswinPresets, SteppingWrapsBothWays)
{
    CresswinProcessor p;
    // Without user presets, the step back from Init lands on the last factory preset. The steps
    // below need a user folder that holds nothing but the two files written here.
    p.presetManager.stepPreset (-1);
    EXPECT_EQ (p.presetManager.getPresetName(), "Self Oscillation");

    writeUserPreset (p, "Zed", "<CresswinPreset/>");
    // Case does not count in the order: alpha comes before Zed, although Z precedes a in ASCII.
    // After Zed the list starts again at Init.
    writeUserPreset (p, "alpha", "<CresswinPreset/>");
    p.presetManager.stepPreset (+1);
    EXPECT_EQ (p.presetManager.getPresetName(), "alpha");
    p.presetManager.stepPreset (+1);
    p.presetManager.stepPreset (+1);
    EXPECT_EQ (p.presetManager.getPresetName(), "Init");
    p.presetManager.stepPreset (-1);
    EXPECT_EQ (p.presetManager.getPresetName(), "Zed");

    juce::Random rng (1);
    p.presetManager.randomiseSound (rng);
    p.presetManager.stepPreset (+1);
    EXPECT_EQ (p.presetManager.getPresetName(), "Init") << "Random is in no list";
}

TEST (CresswinPresets, RandomSoundStaysInItsRanges)
{
    CresswinProcessor p;
    setPlain (p, "loop", 1.0f);
    setPlain (p, "echoTime", 700.0f);
    for (int seed = 0; seed < 300; ++seed)
    {
        // Seeds are fixed, so the one printed by a failure repeats it.
        juce::Random rng (seed);
        p.presetManager.randomiseSound (rng);
        const bool timeOn = plain (p, "time") > 0.5f, spaceOn = plain (p, "space") > 0.5f;
        ASSERT_TRUE (timeOn || spaceOn) << seed;
        // Rate is exponential, 0.04 Hz at 0 and 80 Hz at 1; 1 Hz lies near 0.4235. The factors
        // 0.999 and 1.001 below leave room for rounding.
        const auto hz = 0.04 * std::pow (2000.0, (double) plain (p, "rate"));
        if (timeOn)
            ASSERT_TRUE (hz >= 0.08 * 0.999 && hz <= 3.0 * 1.001) << seed << " " << hz;
        else
            ASSERT_TRUE (hz >= 1.0 * 0.999 && hz <= 12.0 * 1.001) << seed << " " << hz;
        ASSERT_GE (std::abs (plain (p, "action")), 0.45f - 1.0e-6f);
        ASSERT_LE (std::abs (plain (p, "reaction")), 0.55f + 1.0e-6f);
        ASSERT_EQ (p.presetManager.getPresetName(), "Random");
        ASSERT_EQ (p.getCurrentProgram(), -1);
    }
    EXPECT_EQ (plain (p, "loop"), 1.0f) << "loop and echo are left alone";
    EXPECT_NEAR (plain (p, "echoTime"), 700.0f, 0.01f);
}

TEST (CresswinPresets, WithoutAnAppDataFolderThereAreNoUserPresets)
{
    auto saved = juce::String (std::getenv ("HOME"));
    ::setenv ("HOME", "/definitely/not/here", 1);
    {
        // Lives in its own scope, so it is built and destroyed under the changed HOME. The checks
        // are EXPECT and not ASSERT, which would return early and leave HOME changed for later
        // tests.
        CresswinProcessor p;
        EXPECT_EQ (p.presetManager.getUserPresetFolder(), juce::File());
        EXPECT_TRUE (p.presetManager.getUserPresetNames().isEmpty());
        EXPECT_FALSE (p.presetManager.writePresetXml ("Anything"));
        EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("Anything.cwpreset").exists());
        EXPECT_EQ (p.presetManager.getPresetName(), "Init");
    }
    ::setenv ("HOME", saved.toRawUTF8(), 1);
}

TEST (CresswinPresets, AFileCutShortNeverLoads)
{
    CresswinProcessor p;
    p.setCurrentProgram (3);
    ASSERT_TRUE (p.presetManager.writePresetXml ("Cut Short"));
    // On another program, a load that went through would show in the name and values.
    p.setCurrentProgram (6);
    // The loader ignores the file it is handed and reads by name, so cut data must sit at the
    // preset's own path.
    tolvane::testing::expectEveryCutOfThePresetIsRefused (
        p.presetManager.getUserPresetFile ("Cut Short"),
        [&p] (const juce::File&) { return p.presetManager.readPresetXml ("Cut Short"); },
        [&p] { return tolvane::testing::parameterValuesOf (p) + p.presetManager.getPresetName(); });
}
