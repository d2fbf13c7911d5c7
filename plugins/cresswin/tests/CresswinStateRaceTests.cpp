#include "plugins/cresswin/editor/CresswinEditor.h"
#include "plugins/cresswin/processor/CresswinProcessor.h"
#include "shared/testing/StateRace.h"

#include <gtest/gtest.h>

TEST (CresswinStateRace, AHostRestoringStatesOnItsOwnThreadNeverTearsWhatTheOpenEditorReads)
{
    CresswinProcessor processor;
    int round = 0;
    tolvane::testing::expectUntornReads (
        processor,
        { [&] { processor.presetManager.loadFactoryPreset (1); },
          [&] { processor.presetManager.loadFactoryPreset (13); },
          { "Jet Stream", "Jet Stream", "1" },
          { "Tape Echo Loop", "Tape Echo Loop", "13" },
          [&] (juce::AudioProcessorEditor& window)
          {
              auto& editor = dynamic_cast<CresswinEditor&> (window);
              // Now and then what a click on the preset box builds.
              if ((++round & 255) == 0)
              {
                  juce::StringArray userNames;
                  editor.buildPresetMenu (userNames);
              }
              return juce::StringArray { processor.presetManager.getPresetName(), editor.presetBox.getText(),
                                         juce::String (processor.getCurrentProgram()) };
          } });
}
