#include "plugins/dravik/editor/DravikEditor.h"
#include "plugins/dravik/processor/DravikProcessor.h"
#include "shared/testing/StateRace.h"

#include <gtest/gtest.h>

TEST (DravikStateRace, AHostRestoringStatesOnItsOwnThreadNeverTearsWhatTheEditorReads)
{
    DravikProcessor processor;
    // The window's timer follows the name through the same call; an open window's controls
    // would take the message thread's time answering the parameters each load sets.
    tolvane::testing::expectUntornReads (
        processor,
        { [&] { processor.setCurrentProgram (1); },
          [&] { processor.setCurrentProgram (2); },
          { "Ensemble Strings", "1" },
          { "Bright Violins", "2" },
          [&] (juce::AudioProcessorEditor*)
          {
              return juce::StringArray { dravik::presets::getPresetName (processor.presetContext),
                                         juce::String (processor.getCurrentProgram()) };
          },
          false });
}
