/*
 * Switches a processor between two complete settings and checks that a reader gets one or the
 * other, not a mixture. One lambda writes program, look and hood in turn, and another reads them
 * back as strings along with the preset name.
 */
#include "plugins/quenbry/processor/QuenbryProcessor.h"
#include "shared/testing/StateRace.h"

#include <gtest/gtest.h>

TEST (QuenbryStateRace, AHostRestoringStatesOnItsOwnThreadNeverTearsWhatTheEditorReads)
{
    QuenbryProcessor processor;
    // The two settings differ in all four strings read back, so a mixture of old and new matches
    // neither list.
    const auto make = [&] (int program, int look, bool hood)
    {
        processor.setCurrentProgram (program);
        processor.lookIndex.store (look);
        processor.hoodOpen.store (hood);
    };
    // Its window reads the name and view through these same calls, so it need not be open.
    tolvane::testing::expectUntornReads (
        processor,
        { [&] { make (1, 1, false); },
          [&] { make (2, 2, true); },
          { "Polite Colleague", "1", "1", "0" },
          { "Know-It-All", "2", "2", "1" },
          [&] (juce::AudioProcessorEditor*)
          {
              return juce::StringArray { processor.getCurrentPresetName(), juce::String (processor.getCurrentProgram()),
                                         juce::String (processor.lookIndex.load()), juce::String ((int) processor.hoodOpen.load()) };
          },
          false });
}
