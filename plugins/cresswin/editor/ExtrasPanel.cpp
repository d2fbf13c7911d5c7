/*
 * Lays out the echo knobs on the left and the trig switch and trim knob on the right of a
 * fixed-size design, and paints the headings and hints around them. The controls bind themselves
 * to their parameters when constructed. resized and paint share no layout constants: their
 * coordinates are matched by hand, so moving a control means moving its text too.
 */
#include "plugins/cresswin/editor/ExtrasPanel.h"

#include "plugins/cresswin/editor/CresswinLook.h"

namespace ui
{
ExtrasPanel::ExtrasPanel (juce::AudioProcessorValueTreeState& state)
    : echoTimeKnob (state, "echoTime", "Time", colour (colours::loopAccent)),
      echoRepeatsKnob (state, "echoRepeats", "Repeats", colour (colours::loopAccent)),
      echoToneKnob (state, "echoTone", "Tone", colour (colours::loopAccent)),
      echoMixKnob (state, "echoMix", "Mix", colour (colours::loopAccent)),
      regenTrimKnob (state, "regenTrim", "", colour (colours::timeAccent), true),
      trigSwitch (*state.getParameter ("trig"), { "Off", "Beat", "Bar" }, false)
{
    closeButton.setTooltip ("Close");
    addAndMakeVisible (closeButton);

    for (auto* knob : { &echoTimeKnob, &echoRepeatsKnob, &echoToneKnob, &echoMixKnob, &regenTrimKnob })
    {
        // Knob::resized reads knobSize, so it is set here, before the knobs are given bounds.
        knob->knobSize = 78;
        addAndMakeVisible (*knob);
    }
    // Has to follow the loop, which gave this knob 78 as well.
    regenTrimKnob.knobSize = 70;
    addAndMakeVisible (trigSwitch);
}

void ExtrasPanel::resized()
{
    closeButton.setBounds (getWidth() - 40, 3, 28, 28);
    // The four echo knobs repeat every 128 px and end at x = 530, short of the divider at 546.
    echoTimeKnob.setBounds (22, 116, 124, 136);
    echoRepeatsKnob.setBounds (150, 116, 124, 136);
    echoToneKnob.setBounds (278, 116, 124, 136);
    echoMixKnob.setBounds (406, 116, 124, 136);
    regenTrimKnob.setBounds (724, 156, 110, 128);
    trigSwitch.setBounds (566, 104, 240, 30);
}

void ExtrasPanel::paint (juce::Graphics& g)
{
    const auto content = drawPanel (g, getLocalBounds().toFloat(), colour (colours::loopAccent), "LOOP & TRIG", {});

    g.setColour (colour (colours::ink));
    g.setFont (makeFont (11.5f, true, 0.17f));
    g.drawText ("LOOP ECHO", 18, 46, 200, 16, juce::Justification::centredLeft, true);
    g.drawText ("TRIG", 566, 46, 200, 16, juce::Justification::centredLeft, true);
    g.drawText ("REGEN TRIM", 566, 160, 200, 16, juce::Justification::centredLeft, true);

    g.setColour (colour (colours::muted));
    g.setFont (makeFont (12.0f, false));
    g.drawText ("Sits inside the Reaction feedback path while Loop is on.", 18, 64, 500, 16, juce::Justification::centredLeft, false);
    g.drawFittedText ("Restarts the LFO on the host beat or bar while playback runs.", 566, 64, 268, 32,
                      juce::Justification::topLeft, 2);
    g.drawFittedText ("Moves the point where Reaction starts to self-oscillate.", 566, 178, 150, 64, juce::Justification::topLeft, 4);

    // The divider follows the content area that drawPanel returns, inset by 16 px at both ends,
    // and is left out when the panel is too low for it.
    const auto top = content.getY() + 16.0f, bottom = content.getBottom() - 16.0f;
    if (bottom > top)
    {
        g.setColour (colour (colours::ruleHover));
        g.fillRect (juce::Rectangle<float> (546.0f, top, 1.0f, bottom - top));
    }
}
} // namespace ui
