#include "plugins/halvesk/processor/HalveskProcessor.h"
#include "shared/testing/StateRace.h"

#include <gtest/gtest.h>

TEST (HalveskStateRace, AHostRestoringStatesOnItsOwnThreadNeverTearsWhatTheOpenEditorReads)
{
    HalveskProcessor processor;
    tolvane::testing::expectUntornReads (
        processor,
        { [&] { processor.setCurrentProgram (0); },
          [&] { processor.setCurrentProgram (1); },
          { "Classic ADT", "0" },
          { "Wide Double", "1" },
          [&] (juce::AudioProcessorEditor&) { return juce::StringArray { processor.getPresetName(), juce::String (processor.getCurrentProgram()) }; } });
}
