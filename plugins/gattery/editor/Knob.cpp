/*
 * Binds a rotary slider to one plugin parameter and paints it by hand. The attachment keeps slider
 * and parameter in step, and paint() turns the slider's value into a 0 to 1 position that sets the
 * halo, the value arc and the pointer. Hovering and dragging strengthen the halo.
 */
#include "plugins/gattery/editor/Knob.h"

#include "plugins/gattery/processor/GatteryProcessor.h"

#include <cmath>

namespace gtry::ui
{
namespace
{
// Angles are in radians, clockwise from straight up. The dial runs from -135 to +135 degrees, a
// sweep of 270, so position 0.5 gives angle 0 and points up.
constexpr float startAngle = -2.3561945f, sweep = 4.712389f, centreY = 42.0f;

juce::Point<float> onCircle (float cx, float cy, float angle, float radius)
{
    return { cx + std::sin (angle) * radius, cy - std::cos (angle) * radius };
}
} // namespace

Knob::Knob (const theme::Riso& riso, juce::AudioProcessorValueTreeState& state, const juce::String& id,
            const juce::String& labelText, juce::Colour accent)
    : theme (riso), parameterId (id), label (labelText), colour (accent)
{
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    // The same 270 degree travel as the painted dial, from 225 to 495 degrees, written one full
    // turn higher.
    setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
    setMouseDragSensitivity (220);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setPopupDisplayEnabled (false, false, nullptr, 2000);
    // A fallback for a knob without a parameter; the attachment below replaces it with the
    // parameter's own range.
    setRange (0.0, 1.0);
    setTitle (label);

    if (auto* parameter = state.getParameter (parameterId))
    {
        attachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, *this, state.undoManager);
        // The parameter stores its default as 0 to 1, while the slider expects real units, hence
        // the conversion.
        setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()));
    }
}

Knob::~Knob()
{
    // The attachment listens to the slider, so it must go first.
    attachment.reset();
}

void Knob::mouseEnter (const juce::MouseEvent& e)
{
    juce::Slider::mouseEnter (e);
    // paint() reads the hover state, so entering and leaving must each trigger a redraw.
    repaint();
}

void Knob::mouseExit (const juce::MouseEvent& e)
{
    juce::Slider::mouseExit (e);
    repaint();
}

void Knob::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto cx = w * 0.5f;
    // The position along the travel, not the raw value, so a skewed range is drawn where the
    // slider really stands.
    const auto v = (float) juce::jlimit (0.0, 1.0, valueToProportionOfLength (getValue()));
    const auto a = startAngle + sweep * v;
    const bool dragging = isMouseButtonDown();
    const auto e = dragging ? 1.0f : (isMouseOver() ? 0.45f : 0.0f);

    const auto haloRadius = 38.0f + 5.0f * v + 6.0f * e;
    theme.drawHalftone (g, { cx - haloRadius, centreY - haloRadius, 2.0f * haloRadius, 2.0f * haloRadius },
                        colour.withAlpha ((juce::uint8) 191), 3.6f, 0.26f,
                        [=] (float x, float y)
                        {
                            const auto d = std::hypot (x - cx, y - centreY);
                            // The halo starts at 23, just under the edge of the disc of radius 24
                            // painted later, so no gap shows between them.
                            if (d < 23.0f || d > haloRadius)
                                return 0.0f;
                            // Fades linearly from the disc's edge to zero at haloRadius. At rest
                            // at minimum the radius is 38 and the peak 0.07; dragged at maximum
                            // they are 49 and 0.58.
                            return (1.0f - (d - 24.0f) / (haloRadius - 24.0f)) * (0.07f + 0.09f * v + 0.42f * e);
                        });

    g.setColour (theme.inkSoft.withAlpha ((juce::uint8) 204));
    for (int i = 0; i <= 10; ++i)
    {
        // Eleven ticks, 27 degrees apart, with longer ones at both ends and the middle.
        const auto angle = startAngle + sweep * (float) i / 10.0f;
        const bool major = i == 0 || i == 5 || i == 10;
        g.drawLine ({ onCircle (cx, centreY, angle, 36.0f), onCircle (cx, centreY, angle, major ? 40.5f : 38.5f) },
                    major ? 1.3f : 0.9f);
    }

    const juce::PathStrokeType arcStroke (2.6f, juce::PathStrokeType::curved);

    juce::Path track;
    track.addCentredArc (cx, centreY, 32.0f, 32.0f, 0.0f, startAngle, -startAngle, true);
    g.setColour (theme.paperDeep);
    g.strokePath (track, arcStroke);

    // Below this the arc would be shorter than about 0.3 pixels, so it is left out.
    if (v > 0.002f)
    {
        juce::Path arc;
        arc.addCentredArc (cx + 0.6f * theme.offsetX, centreY + 0.6f * theme.offsetY, 32.0f, 32.0f, 0.0f, startAngle, a, true);
        g.setColour (colour.withAlpha ((juce::uint8) 235));
        g.strokePath (arc, arcStroke);
    }

    // Painted after the halo and before the pointer, so it hides the halo's inner edge but not the
    // pointer.
    g.setColour (theme.paperLight);
    g.fillEllipse (cx - 24.0f, 18.0f, 48.0f, 48.0f);

    g.setColour (dragging ? theme.ink : theme.ink.withAlpha (0.88f));
    g.drawEllipse (cx - 23.2f, 18.8f, 46.4f, 46.4f, 1.6f);

    g.setColour (dragging ? colour.darker (0.3f) : theme.ink);
    g.drawLine ({ onCircle (cx, centreY, a, 7.2f), onCircle (cx, centreY, a, 22.08f) }, 2.6f);

    g.setFont (theme.labelFont);
    g.setColour (dragging ? theme.ink : theme.inkSoft);
    g.drawText (label.toUpperCase(), juce::Rectangle<float> (0.0f, 85.0f, w, 13.0f), juce::Justification::centred, false);

    g.setFont (theme.valueFont);
    g.setColour (theme.ink);
    g.drawText (GatteryProcessor::formatParameterValue (parameterId, (float) getValue()),
                juce::Rectangle<float> (0.0f, 100.0f, w, 16.0f), juce::Justification::centred, false);
}
} // namespace gtry::ui
