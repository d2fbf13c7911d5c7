/*
 * Checks that the preset name, the preset box and the program number belong to one and the same
 * preset whenever they are read while the processor switches between two factory presets.
 */
#include "plugins/cresswin/editor/CresswinEditor.h"
#include "plugins/cresswin/processor/CresswinProcessor.h"
#include "shared/testing/StateRace.h"

#include <gtest/gtest.h>

TEST (CresswinStateRace, AHostRestoringStatesOnItsOwnThreadNeverTearsWhatTheEditorReads)
{
    CresswinProcessor processor;
    // Counts the reads; the mask 63 picks the 64th, the 128th and so on, which keeps the slower
    // menu and drawing work rare.
    int round = 0;
    tolvane::testing::expectUntornReads (
        processor,
        { [&] { processor.presetManager.loadFactoryPreset (1); },
          [&] { processor.presetManager.loadFactoryPreset (13); },
          { "Jet Stream", "Jet Stream", "1" },
          { "Tape Echo Loop", "Tape Echo Loop", "13" },
          [&] (juce::AudioProcessorEditor* window)
          {
              auto& editor = dynamic_cast<CresswinEditor&> (*window);
              // Now and then what a click on the preset box builds, and the box drawn.
              if ((++round & 63) == 0)
              {
                  juce::StringArray userNames;
                  editor.buildPresetMenu (userNames);
                  editor.presetBox.createComponentSnapshot (editor.presetBox.getLocalBounds());
              }
              // Same order as the two expected lists above; Jet Stream together with 13 would be a
              // torn read.
              return juce::StringArray { processor.presetManager.getPresetName(), editor.presetBox.getText(),
                                         juce::String (processor.getCurrentProgram()) };
          } });
}
