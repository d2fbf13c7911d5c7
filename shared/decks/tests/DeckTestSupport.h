#pragma once

#include "shared/testing/GuiTestSupport.h"
#include "shared/testing/InertProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace decktest
{
using tolvane::testing::ensureGui;
using tolvane::testing::mouseAt;

// A processor with the tape editors' parameter IDs and ranges, enough for the controls to bind.
class TapeParameters : public tolvane::testing::InertProcessor
{
public:
    TapeParameters();

    float plain (const juce::String& id) const;
    void setPlain (const juce::String& id, float value);

    juce::AudioProcessorValueTreeState state;
};
} // namespace decktest
