#include "plugins/gattery/editor/GatteryEditor.h"
#include "plugins/gattery/processor/GatteryProcessor.h"
#include "shared/testing/StateRace.h"

#include <gtest/gtest.h>

TEST (GatteryStateRace, AHostRestoringStatesOnItsOwnThreadNeverTearsWhatTheOpenEditorReads)
{
    GatteryProcessor processor;
    int round = 0;
    tolvane::testing::expectUntornReads (
        processor,
        { [&] { processor.presetManager.loadFactoryPreset (3); },
          [&] { processor.presetManager.loadFactoryPreset (9); },
          { "Nervous Tape", "3", "Nervous Tape.gtrypreset" },
          { "Hiss and Breath", "9", "Hiss and Breath.gtrypreset" },
          [&] (juce::AudioProcessorEditor& window)
          {
              auto& editor = dynamic_cast<GatteryEditor&> (window);
              // Now and then the preset menu a click on the strip builds.
              if ((++round & 255) == 0)
                  editor.makePresetMenu (processor.presetManager.getUserPresetNames());
              return juce::StringArray { processor.presetManager.getPresetName(), juce::String (processor.getCurrentProgram()),
                                         editor.suggestedPresetFile().getFileName() };
          } });
}
