#include "plugins/brannix/processor/BrannixProcessor.h"
#include "shared/testing/StateRace.h"

#include <gtest/gtest.h>

TEST (BrannixStateRace, AHostRestoringStatesOnItsOwnThreadNeverTearsWhatTheEditorReads)
{
    BrannixProcessor processor;
    // Its window reads the name and view through these same calls, so it need not be open.
    tolvane::testing::expectUntornReads (
        processor,
        { [&] { processor.look.store (1); },
          [&] { processor.look.store (2); },
          { "1" },
          { "2" },
          [&] (juce::AudioProcessorEditor*) { return juce::StringArray { juce::String (processor.look.load()) }; },
          false });
}
