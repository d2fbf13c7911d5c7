/*
 * Races two factory preset loads against the values an open editor reads. The reader returns
 * preset name, program number and suggested file name as one triple, and the helper is handed the
 * complete triple of each preset, so a mix of presets 3 and 9 matches neither.
 */
#include "plugins/gattery/editor/GatteryEditor.h"
#include "plugins/gattery/processor/GatteryProcessor.h"
#include "shared/testing/StateRace.h"

#include <gtest/gtest.h>

TEST (GatteryStateRace, AHostRestoringStatesOnItsOwnThreadNeverTearsWhatTheEditorReads)
{
    GatteryProcessor processor;
    int round = 0;
    tolvane::testing::expectUntornReads (
        processor,
        { [&] { processor.presetManager.loadFactoryPreset (3); },
          [&] { processor.presetManager.loadFactoryPreset (9); },
          { "Nervous Tape", "3", "Nervous Tape.gtrypreset" },
          { "Hiss and Breath", "9", "Hiss and Breath.gtrypreset" },
          [&] (juce::AudioProcessorEditor* window)
          {
              // The cast is by reference, so a window of another type throws std::bad_cast instead
              // of yielding null.
              auto& editor = dynamic_cast<GatteryEditor&> (*window);
              // Now and then the preset menu a click on the strip builds, and the strip drawn.
              if ((++round & 63) == 0)
              {
                  // The mask lets calls 64, 128, 192 and so on through, so the costly menu and
                  // snapshot run once in 64 reads.
                  editor.makePresetMenu (processor.presetManager.getUserPresetNames());
                  editor.createComponentSnapshot ({ 130, 90, 260, 26 });
              }
              return juce::StringArray { processor.presetManager.getPresetName(), juce::String (processor.getCurrentProgram()),
                                         editor.suggestedPresetFile().getFileName() };
          } });
}
