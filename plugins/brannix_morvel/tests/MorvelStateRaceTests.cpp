/*
 * Sets a processor back and forth between two complete states and checks that a reader finds one
 * or the other, never a mix. The state is a preset name, a look and a hood flag.
 */
#include "plugins/brannix_morvel/processor/MorvelProcessor.h"
#include "shared/testing/StateRace.h"

#include <gtest/gtest.h>

TEST (MorvelStateRace, AHostRestoringStatesOnItsOwnThreadNeverTearsWhatTheEditorReads)
{
    morvel::MorvelProcessor processor;
    const auto make = [&] (int program, int look, bool hood)
    {
        processor.setCurrentProgram (program);
        processor.look.store (look);
        processor.hoodOpen.store (hood);
    };
    // Its window reads the name and view through these same calls, so it need not be open.
    tolvane::testing::expectUntornReads (
        processor,
        { [&] { make (0, 1, false); },
          [&] { make (1, 2, true); },
          { "Pedalboard", "1", "0" },
          { "Glass Cathedral", "2", "1" },
          [&] (juce::AudioProcessorEditor*)
          {
              // Same order as the expected lists above, so Pedalboard beside look 2 would be a
              // torn read.
              return juce::StringArray { processor.getPresetName(), juce::String (processor.look.load()),
                                         juce::String ((int) processor.hoodOpen.load()) };
          },
          false });
}
