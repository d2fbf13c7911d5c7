/*
 * Checks the factory preset table and what loading its entries does to a processor. The first
 * tests read the table and the merge that builds morphs from plain sounds; the later ones mostly
 * switch programs on a KorvalenProcessor and read the result back through its presetManager.
 * Several load programs one after another on the same processor, so the order of calls within a
 * test matters: later checks look at what the earlier program left behind or had to give up.
 */
#include "KorvalenTestSupport.h"

#include "plugins/korvalen/presets/FactoryPresets.h"
#include "plugins/korvalen/presets/SoundText.h"

#include <gtest/gtest.h>

#include <set>

using namespace krvn::presets;

namespace
{
// Indices 0 to 40 are plain sounds and 41 to 80 are morphs. Entry 40 has neither category nor
// group, and the indices just outside the table, -1 and 81, must give empty text instead of
// failing.
TEST (KorvalenFactoryPresets, TableHasItsShape)
{
    const auto& table = getFactoryPresets();
    ASSERT_EQ (table.size(), 81u);
    // A set drops duplicates, so 81 names in it show that no two presets share one. That matters
    // because a stored preset name is enough to find its program again.
    std::set<juce::String> names;
    for (int i = 0; i < 81; ++i)
    {
        EXPECT_EQ (isFactoryMorph (i), i >= 41) << i;
        names.insert (getFactoryPresetName (i));
    }
    EXPECT_EQ (names.size(), 81u);
    EXPECT_EQ (getFactoryPresetName (40), "Empty Bench");
    EXPECT_EQ (getFactoryPresetCategory (40), "");
    EXPECT_EQ (getFactoryPresetName (41), "Morning to Midnight");
    EXPECT_EQ (getFactoryProgramGroup (80), "Out of Order Morph");
    EXPECT_EQ (getFactoryProgramGroup (40), "");
    EXPECT_EQ (getFactoryProgramGroup (-1), "");
    EXPECT_EQ (getFactoryPresetName (81), "");
    EXPECT_EQ (getFactoryCategories().size(), 8);
}

// Guards the table against typing errors: an unknown ID, a value outside the parameter's range, a
// parameter that does not belong to a sound, or an order list that is neither empty nor eight
// long.
TEST (KorvalenFactoryPresets, EveryValueIsASoundParameterInsideItsRange)
{
    KorvalenProcessor processor;
    for (const auto& preset : getFactoryPresets())
    {
        for (const auto* values : { &preset.valuesA, &preset.valuesB })
        {
            for (const auto& v : *values)
            {
                auto* parameter = processor.parameters.getParameter (v.id);
                // Must be an ASSERT, since the pointer is used a few lines below.
                ASSERT_NE (parameter, nullptr) << preset.name << " " << v.id;
                EXPECT_FALSE (isNonSoundParameter (v.id)) << preset.name << " " << v.id;
                const auto& range = parameter->getNormalisableRange();
                EXPECT_GE (v.value, range.start) << preset.name << " " << v.id;
                EXPECT_LE (v.value, range.end) << preset.name << " " << v.id;
            }
        }
        for (const auto* order : { &preset.orderA, &preset.orderB })
            EXPECT_TRUE (order->empty() || order->size() == 8) << preset.name;
    }
}

// "Lost" names a first sound that does not exist and "Also lost" a second one, so both are
// dropped. The table then holds the one plain sound followed by "Kept".
TEST (KorvalenFactoryPresets, MergeDropsMorphsWhoseSoundsAreMissing)
{
    std::vector<FactoryPreset> sounds (1);
    sounds[0].category = "Guitar";
    sounds[0].name = "One";
    sounds[0].valuesA = { { "kaputt", 0.2f }, { "mix", 0.5f } };
    const std::vector<FactoryMorphSpec> specs {
        { "Guitar", "Lost", "Nobody", {}, nullptr, { { "kaputt", 0.9f } }, {}, 3, false },
        { "Guitar", "Kept", "One", { { "kaputt", 0.4f }, { "echoOn", 0 } }, nullptr, { { "kaputt", 0.9f } }, {}, 3, true },
        { "Guitar", "Also lost", "One", {}, "Nobody", {}, {}, 3, false },
    };
    const auto table = buildFactoryMorphs (sounds, specs);
    ASSERT_EQ (table.size(), 2u);
    EXPECT_STREQ (table[1].name, "Kept");
    // "One" brings two values. The override of "kaputt" replaces its 0.2 with 0.4 at the same
    // place, while "echoOn" is new and goes to the end, which makes three.
    ASSERT_EQ (table[1].valuesA.size(), 3u);
    EXPECT_EQ (table[1].valuesA[0].value, 0.4f); // replaced in place
    EXPECT_STREQ (table[1].valuesA[2].id, "echoOn"); // appended
    EXPECT_FALSE (table[1].bFromDefaults);
    EXPECT_TRUE (table[1].isMorph());
}

// Loads a morph and then a plain sound on one processor. The morph must fill both sounds and set
// the morph parameters; the plain sound must reset the sound parameters but leave input, output,
// morph settings and the other sound alone.
TEST (KorvalenFactoryPresets, GarageToCathedralThenLucidMorning)
{
    KorvalenProcessor processor;
    // Set to values of their own before any program is loaded, so the checks at the end can tell
    // that neither program touched them.
    krvn::testing::setPlain (processor, "output", 3.0f);
    krvn::testing::setPlain (processor, "input", -2.0f);
    processor.setCurrentProgram (43);
    auto& manager = processor.presetManager;
    EXPECT_EQ (manager.getPresetName(), "Garage to Cathedral");
    EXPECT_EQ (manager.getSlot(), 0);
    EXPECT_TRUE (manager.getOtherSoundText().startsWith ("<KorvalenPreset name=\"Garage to Cathedral\""));
    EXPECT_EQ (manager.getParameterPlainValue ("morph"), 0.0f);
    EXPECT_EQ (manager.getParameterPlainValue ("morphSync"), 0.0f);
    EXPECT_EQ (manager.getParameterPlainValue ("morphBars"), 4.0f);
    EXPECT_EQ (processor.parameters.getParameter ("morphBars")->getCurrentValueAsText(), "4 bars");
    EXPECT_NEAR (manager.getParameterPlainValue ("morphSeconds"), 2.0f, 1.0e-4f);
    EXPECT_EQ (manager.getParameterPlainValue ("morphAuto"), 0.0f);
    EXPECT_EQ (manager.getParameterPlainValue ("morphShape"), 0.0f);
    EXPECT_NEAR (manager.getParameterPlainValue ("kaputt"), 0.1f, 1.0e-6f);
    EXPECT_NEAR (manager.getParameterPlainValue ("tapeDrive"), 0.85f, 1.0e-6f);
    EXPECT_EQ (manager.getParameterPlainValue ("echoOn"), 0.0f);
    EXPECT_EQ (processor.getCurrentProgram(), 43);
    // B is "Slow Flange Sky" over the defaults with its overrides.
    const auto other = canonicalSoundText (manager.getOtherSoundText());
    EXPECT_TRUE (other.contains ("phaseType=1.0000"));
    EXPECT_TRUE (other.contains ("spaceSize=0.9500"));
    EXPECT_TRUE (other.contains ("tapeDrive=0.3500"));
    EXPECT_TRUE (processor.hasOtherSound);

    processor.setCurrentProgram (0);
    EXPECT_EQ (manager.getPresetName(), "Lucid Morning");
    const auto defaults = manager.getDefaultSound();
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        // Program 0 is expected to equal the default sound, so the loop compares with the defaults
        // and not with a list of numbers. Non-sound parameters are skipped because they keep what
        // was set earlier.
        const auto id = ranged->getParameterID();
        if (isNonSoundParameter (id))
            continue;
        EXPECT_FLOAT_EQ (manager.getParameterPlainValue (id), (float) (double) defaults[juce::Identifier (id)]) << id;
    }
    // The default chain has the code 138, not 0; 0 is a different order.
    EXPECT_EQ (manager.getParameterPlainValue ("order"), 138.0f);
    EXPECT_EQ (manager.getParameterPlainValue ("mix"), 1.0f);
    EXPECT_NEAR (manager.getParameterPlainValue ("output"), 3.0f, 1.0e-5f);
    EXPECT_NEAR (manager.getParameterPlainValue ("input"), -2.0f, 1.0e-5f);
    EXPECT_EQ (manager.getParameterPlainValue ("morphBars"), 4.0f); // morph settings stay
    EXPECT_TRUE (manager.getOtherSoundText().isNotEmpty());           // and so does the other sound
}

TEST (KorvalenFactoryPresets, ProgramsCarryTheirOrdersAndMix)
{
    KorvalenProcessor processor;
    auto& manager = processor.presetManager;
    processor.setCurrentProgram (39); // Upside Down: the default order reversed
    const int reversed[8] = { 6, 5, 4, 7, 2, 3, 1, 0 };
    EXPECT_EQ (manager.getParameterPlainValue ("order"), (float) krvn::encodeOrder (reversed));

    // Follows a program with a reversed chain, so the 138 below shows that the earlier order does
    // not linger. Program 0 does the same for the mix of 0.8.
    processor.setCurrentProgram (27); // Psych Haze sets the mix
    EXPECT_NEAR (manager.getParameterPlainValue ("mix"), 0.8f, 1.0e-6f);
    EXPECT_EQ (manager.getParameterPlainValue ("order"), 138.0f);
    processor.setCurrentProgram (0);
    EXPECT_EQ (manager.getParameterPlainValue ("mix"), 1.0f);

    processor.setCurrentProgram (76); // Room Breaks Free: B differs only in its order
    // This is the reversed list above read backwards, which is the default chain, so the text
    // searched for is "order=138.0000".
    const int bOrder[8] = { 0, 1, 3, 2, 7, 4, 5, 6 };
    EXPECT_TRUE (canonicalSoundText (manager.getOtherSoundText())
                     .contains ("order=" + juce::String (krvn::encodeOrder (bOrder)) + ".0000"));
    EXPECT_TRUE (processor.hasOtherSound);
}

// A program change from the host must not be reported back to it, while a preset chosen through
// the manager must be, exactly once. The numbers -1 and 81 lie outside the table and leave program
// 5 in place.
TEST (KorvalenFactoryPresets, HostProgramsDoNotNotifyButEditorChoicesDo)
{
    // Counts just the changes flagged as program changes, so parameter and other notifications
    // don't disturb the result. It is declared before the processor and therefore outlives it.
    struct Listener : public juce::AudioProcessorListener
    {
        int programChanges = 0;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.programChanged)
                ++programChanges;
        }
    } listener;

    KorvalenProcessor processor;
    processor.addListener (&listener);
    processor.setCurrentProgram (5);
    processor.setCurrentProgram (-1);
    processor.setCurrentProgram (81);
    EXPECT_EQ (listener.programChanges, 0);
    EXPECT_EQ (processor.getCurrentProgram(), 5);
    processor.presetManager.loadFactoryPreset (7);
    EXPECT_EQ (listener.programChanges, 1);
    processor.removeListener (&listener);

    EXPECT_EQ (processor.getProgramName (0), "Guitar: Lucid Morning");
    EXPECT_EQ (processor.getProgramName (40), "Start: Empty Bench");
    EXPECT_EQ (processor.getProgramName (41), "Guitar Morph: Morning to Midnight");
    EXPECT_EQ (processor.getProgramName (80), "Out of Order Morph: World Turns Over");
    // A number past the end still gets the "Start" prefix that entry 40 has, with an empty name
    // behind it.
    EXPECT_EQ (processor.getProgramName (81), "Start: ");
}

// The old name is written straight into the state, as a saved project would bring it. Reading
// translates it, and the program number is found through the translated name: "Kick Me Harder"
// leads to 32.
TEST (KorvalenFactoryPresets, StoredOldNamesReadAsTheirNewOnes)
{
    KorvalenProcessor processor;
    processor.stateProperties.set ("presetName", "Kick Me Harder");
    EXPECT_EQ (processor.presetManager.getPresetName(), "Shake Me Harder");
    EXPECT_EQ (processor.getCurrentProgram(), 32);
    processor.stateProperties.set ("presetName", "Calm Before the Kick");
    EXPECT_EQ (processor.presetManager.getPresetName(), "Calm Before the Shake");
}
} // namespace
