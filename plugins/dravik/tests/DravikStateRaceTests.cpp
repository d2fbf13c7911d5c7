#include "plugins/dravik/editor/DravikEditor.h"
#include "plugins/dravik/processor/DravikProcessor.h"
#include "shared/testing/StateRace.h"

#include <gtest/gtest.h>

TEST (DravikStateRace, AHostRestoringStatesOnItsOwnThreadNeverTearsWhatTheOpenEditorReads)
{
    DravikProcessor processor;
    tolvane::testing::expectUntornReads (
        processor,
        { [&] { processor.setCurrentProgram (1); },
          [&] { processor.setCurrentProgram (2); },
          { "Ensemble Strings", "Ensemble Strings", "1" },
          { "Bright Violins", "Bright Violins", "2" },
          [&] (juce::AudioProcessorEditor& window)
          {
              auto& editor = dynamic_cast<DravikEditor&> (window);
              return juce::StringArray { dravik::presets::getPresetName (processor.presetContext),
                                         editor.getPresetBox().getText(), juce::String (processor.getCurrentProgram()) };
          } });
}
