#include "plugins/brannix/processor/BrannixProcessor.h"
#include "shared/testing/StateRace.h"

#include <gtest/gtest.h>

TEST (BrannixStateRace, AHostRestoringStatesOnItsOwnThreadNeverTearsWhatTheOpenEditorReads)
{
    BrannixProcessor processor;
    tolvane::testing::expectUntornReads (
        processor,
        { [&] { processor.look.store (1); },
          [&] { processor.look.store (2); },
          { "1" },
          { "2" },
          [&] (juce::AudioProcessorEditor&) { return juce::StringArray { juce::String (processor.look.load()) }; } });
}
