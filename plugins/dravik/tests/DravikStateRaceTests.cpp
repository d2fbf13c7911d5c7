#include "plugins/dravik/editor/DravikEditor.h"
#include "plugins/dravik/processor/DravikProcessor.h"
#include "shared/testing/StateRace.h"

#include <gtest/gtest.h>

TEST (DravikStateRace, AHostRestoringStatesOnItsOwnThreadNeverTearsWhatTheEditorReads)
{
    DravikProcessor processor;
    int round = 0;
    tolvane::testing::expectUntornReads (
        processor,
        { [&] { processor.setCurrentProgram (1); },
          [&] { processor.setCurrentProgram (2); },
          { "Ensemble Strings", "Ensemble Strings", "1" },
          { "Bright Violins", "Bright Violins", "2" },
          [&] (juce::AudioProcessorEditor* window)
          {
              // The editor's timer follows the name; now and then the box it sets is drawn.
              auto& editor = dynamic_cast<DravikEditor&> (*window);
              if ((++round & 63) == 0)
                  editor.getPresetBox().createComponentSnapshot (editor.getPresetBox().getLocalBounds());
              return juce::StringArray { dravik::presets::getPresetName (processor.presetContext),
                                         editor.getPresetBox().getText(), juce::String (processor.getCurrentProgram()) };
          } });
}
