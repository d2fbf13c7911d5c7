#include "plugins/orlenby/processor/OrlenbyProcessor.h"
#include "shared/testing/StateRace.h"

#include <gtest/gtest.h>

TEST (OrlenbyStateRace, AHostRestoringStatesOnItsOwnThreadNeverTearsWhatTheEditorReads)
{
    OrlenbyProcessor processor;
    // Its window reads the name and view through these same calls, so it need not be open.
    tolvane::testing::expectUntornReads (
        processor,
        { [&] { processor.setCurrentProgram (1); },
          [&] { processor.setCurrentProgram (2); },
          { "Vocal Silk", "1" },
          { "Vocal Shine", "2" },
          [&] (juce::AudioProcessorEditor*)
          { return juce::StringArray { processor.getPresetName(), juce::String (processor.getCurrentProgram()) }; },
          false });
}
