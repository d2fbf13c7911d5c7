#include "plugins/korvalen/presets/FactoryPresets.h"
#include "plugins/korvalen/processor/KorvalenProcessor.h"
#include "shared/testing/StateRace.h"

#include <gtest/gtest.h>

namespace
{
int factoryIndexOf (const juce::String& name)
{
    for (int i = 0; i < krvn::presets::getNumFactoryPresets(); ++i)
        if (krvn::presets::getFactoryPresetName (i) == name)
            return i;
    return -1;
}
} // namespace

TEST (KorvalenStateRace, AHostRestoringStatesOnItsOwnThreadNeverTearsWhatTheEditorReads)
{
    KorvalenProcessor processor;
    auto& presets = processor.presetManager;

    // The second sound is a morph edited on its B side: another name, the other slot and a long
    // other sound.
    const int morph = factoryIndexOf ("Morning to Midnight");
    ASSERT_TRUE (krvn::presets::isFactoryMorph (morph));
    const auto makeLucid = [&] { presets.loadFactoryPreset (factoryIndexOf ("Lucid Morning")); };
    const auto makeMidnight = [&]
    {
        presets.loadFactoryPreset (morph);
        presets.switchToSlot (1);
    };
    makeLucid();
    const auto lucidOther = presets.getOtherSoundText();
    makeMidnight();
    const auto midnightOther = presets.getOtherSoundText();
    ASSERT_TRUE (midnightOther.length() > 100 && midnightOther != lucidOther);

    tolvane::testing::expectUntornReads (
        processor,
        { makeLucid, makeMidnight, { "Lucid Morning", "0", lucidOther }, { "Morning to Midnight", "1", midnightOther },
          [&] (juce::AudioProcessorEditor*)
          {
              // The open editor's strip and timers follow the tree; this reads what they read,
              // and the morph views' blend of both sounds (its numbers move while a load sets
              // the parameters one by one, so only the reading itself is watched).
              float weights[8] {};
              processor.getMorphedSettings (weights);
              return juce::StringArray { presets.getPresetName(), juce::String (presets.getSlot()), presets.getOtherSoundText() };
          } });
}
