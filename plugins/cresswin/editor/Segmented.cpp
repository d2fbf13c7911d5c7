#include "plugins/cresswin/editor/Segmented.h"

#include "plugins/cresswin/editor/CresswinLook.h"

namespace ui
{
Segmented::Segmented (juce::RangedAudioParameter& parameter, const juce::StringArray& optionTexts, bool icons)
    : options (optionTexts), showWaveIcons (icons), attachment (parameter, [this] (float value)
                                                                 {
                                                                     selectedIndex = juce::roundToInt (value);
                                                                     repaint();
                                                                 })
{
    jassert (! options.isEmpty());
    attachment.sendInitialUpdate();
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

int Segmented::segmentAt (int x) const
{
    const auto n = options.size();
    const auto w = getWidth() < 2 ? 1 : getWidth();
    return juce::jlimit (0, n - 1, n * x / w);
}

void Segmented::mouseDown (const juce::MouseEvent& e)
{
    const auto index = segmentAt (e.x);
    if (index != selectedIndex)
        attachment.setValueAsCompleteGesture ((float) index);
}

void Segmented::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    fillAndOutline (g, { 0.0f, 0.0f, w, h }, 6.0f, colour (colours::cream), colour (colours::rule), 1.2f);

    const auto n = options.size();
    const auto f = juce::jmax (h - 6.0f, 0.0f);
    const auto segment = juce::jmax (w - 6.0f, 0.0f) / (float) n;

    for (int i = 0; i < n; ++i)
    {
        const juce::Rectangle<float> area (3.0f + (float) i * segment, 3.0f, segment, f);
        const bool selected = i == selectedIndex;
        if (selected)
        {
            g.setColour (colour (colours::panelHeader));
            g.fillRoundedRectangle (area, 4.0f);
        }
        g.setColour (colour (selected ? colours::cream : colours::muted));

        if (showWaveIcons)
        {
            const auto u = area.getCentreX(), c = 3.0f + f / 2.0f;
            juce::Path wave;
            wave.startNewSubPath (u - 10.5f, c + 3.5f);
            if (i == 0)
            {
                wave.lineTo (u - 3.5f, c - 3.5f);
                wave.lineTo (u + 3.5f, c + 3.5f);
                wave.lineTo (u + 10.5f, c - 3.5f);
            }
            else
            {
                wave.lineTo (u - 10.5f, c - 3.5f);
                wave.lineTo (u - 3.5f, c - 3.5f);
                wave.lineTo (u - 3.5f, c + 3.5f);
                wave.lineTo (u + 3.5f, c + 3.5f);
                wave.lineTo (u + 3.5f, c - 3.5f);
                wave.lineTo (u + 10.5f, c - 3.5f);
            }
            g.strokePath (wave, juce::PathStrokeType (1.8f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
        }
        else
        {
            g.setFont (makeFont (11.5f, true, 0.13f));
            g.drawText (options[i].toUpperCase(), area, juce::Justification::centred, true);
        }
    }
}
} // namespace ui
