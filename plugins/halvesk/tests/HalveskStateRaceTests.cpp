#include "plugins/halvesk/processor/HalveskProcessor.h"
#include "shared/testing/StateRace.h"

#include <gtest/gtest.h>

TEST (HalveskStateRace, AHostRestoringStatesOnItsOwnThreadNeverTearsWhatTheEditorReads)
{
    HalveskProcessor processor;
    // Its window reads the name and view through these same calls, so it need not be open.
    tolvane::testing::expectUntornReads (
        processor,
        { [&] { processor.setCurrentProgram (0); },
          [&] { processor.setCurrentProgram (1); },
          { "Classic ADT", "0" },
          { "Wide Double", "1" },
          [&] (juce::AudioProcessorEditor*)
          { return juce::StringArray { processor.getPresetName(), juce::String (processor.getCurrentProgram()) }; },
          false });
}
