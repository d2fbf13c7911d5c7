#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace ui
{
// A row of segments choosing one option of a choice parameter (plain value = option index).
class Segmented : public juce::Component, public juce::SettableTooltipClient
{
public:
    Segmented (juce::RangedAudioParameter& parameter, const juce::StringArray& options, bool showWaveIcons);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // The segment a click at x selects.
    int segmentAt (int x) const;

    juce::StringArray options;
    bool showWaveIcons;
    int selectedIndex = 0;

private:
    juce::ParameterAttachment attachment;
};
} // namespace ui
