#pragma once

#include "plugins/cresswin/editor/IconButton.h"
#include "plugins/cresswin/editor/Knob.h"
#include "plugins/cresswin/editor/Segmented.h"

namespace ui
{
// The "LOOP & TRIG" panel over the modulation area: echo-line knobs, LFO restart, regen trim.
class ExtrasPanel : public juce::Component
{
public:
    explicit ExtrasPanel (juce::AudioProcessorValueTreeState& state);

    void paint (juce::Graphics&) override;
    void resized() override;

    // Its onClick belongs to the editor.
    IconButton closeButton { 4 };

    Knob echoTimeKnob, echoRepeatsKnob, echoToneKnob, echoMixKnob, regenTrimKnob;
    Segmented trigSwitch;
};
} // namespace ui
