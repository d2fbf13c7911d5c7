/*
 * Checks the ways a SoundSettings record gets its values: its own defaults, a read of the live
 * parameters, and setSoundSetting by id.
 */
#include "plugins/korvalen/processor/KorvalenProcessor.h"

#include <gtest/gtest.h>

namespace
{
TEST (KorvalenSoundSettings, RecordAndTreeDisagreeOnlyOnTheOrderDefault)
{
    KorvalenProcessor processor;
    const krvn::SoundSettings record;
    const auto fromTree = processor.readSoundSettings();
    EXPECT_EQ (record.order, 0);
    EXPECT_EQ (fromTree.order, 138);
    EXPECT_EQ (fromTree.tapeAge, record.tapeAge);
    EXPECT_FLOAT_EQ (fromTree.morphSeconds, record.morphSeconds);
    EXPECT_EQ (fromTree.filterOn, record.filterOn);
    // These counts pin the field tables, so a field added to either one has to be counted here
    // too.
    EXPECT_EQ (krvn::getContinuousSettingFields().size(), 15u);
    EXPECT_EQ (krvn::getSteppedSettingFields().size(), 14u);
}

TEST (KorvalenSoundSettings, ChoicesHalfwayRoundToTheEvenIndex)
{
    KorvalenProcessor processor;
    // Raw values are what the host wrote; halfway values only reach them through the atomics.
    processor.parameters.getRawParameterValue ("tapeAge")->store (2.5f);
    processor.parameters.getRawParameterValue ("echoTime")->store (3.5f);
    processor.parameters.getRawParameterValue ("morphBars")->store (0.5f);
    // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and 0.5 gives 0. Rounding halves
    // up would give 3 and 1 for the first and last.
    const auto s = processor.readSoundSettings();
    EXPECT_EQ (s.tapeAge, 2);
    EXPECT_EQ (s.echoTime, 4);
    EXPECT_EQ (s.morphBars, 0);
}

TEST (KorvalenSoundSettings, SetSoundSettingFollowsTheTables)
{
    krvn::SoundSettings s;
    krvn::setSoundSetting (s, "filterOn", 0.7);
    krvn::setSoundSetting (s, "spaceMix", 0.25);
    krvn::setSoundSetting (s, "panRate", 2.5);
    // The record has an output field, but setting it by id is ignored and it stays at 0.
    krvn::setSoundSetting (s, "output", 6.0); // not a sound field
    EXPECT_TRUE (s.filterOn);
    EXPECT_FLOAT_EQ (s.spaceMix, 0.25f);
    EXPECT_EQ (s.panRate, 2);
    EXPECT_FLOAT_EQ (s.output, 0.0f);

    // An index of -1 is answered with tapeOn, not refused.
    EXPECT_STREQ (krvn::getModuleOnParameterId (-1), "tapeOn");
    EXPECT_STREQ (krvn::getModuleOnParameterId (9), "rotorOn");
}
} // namespace
