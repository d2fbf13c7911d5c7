#include "plugins/wendrick/processor/WendrickProcessor.h"
#include "shared/testing/StateRace.h"

#include <gtest/gtest.h>

TEST (WendrickStateRace, AHostRestoringStatesOnItsOwnThreadNeverTearsWhatTheEditorReads)
{
    WendrickProcessor processor;
    // Its window reads the name and view through these same calls, so it need not be open.
    tolvane::testing::expectUntornReads (
        processor,
        { [&] { processor.setCurrentProgram (1); },
          [&] { processor.setCurrentProgram (2); },
          { "Tight Stereo Double", "1" },
          { "Big Tape Chorus", "2" },
          [&] (juce::AudioProcessorEditor*)
          { return juce::StringArray { processor.getPresetName(), juce::String (processor.getCurrentProgram()) }; },
          false });
}
