/*
 * Draws a captioned rotary control whose value line is painted text, not a slider's text box. A
 * Knob holds a slider and, if given a mix parameter, a ring slider around it; both are bound to
 * their parameters by attachments, and the distance from the centre decides which one takes a
 * click. A change of either repaints the Knob, which formats both values anew.
 */
#include "plugins/orlenby/editor/Knob.h"

#include "plugins/orlenby/editor/OrlenbyLookAndFeel.h"
#include "shared/decks/Palette.h"
#include "shared/decks/UiFont.h"

#include <cmath>

namespace orlenby::ui
{
namespace
{
const juce::String middleDot = juce::String::fromUTF8 (" \xc2\xb7 ");

// Takes an already rounded number, so -0.3 arrives as 0 and shows no sign. labs() drops the
// hyphen, as minusSign() supplies the sign.
juce::String signedWhole (long n)
{
    if (n == 0)
        return "0";
    return (n > 0 ? "+" : minusSign()) + juce::String (std::labs (n));
}

// Both controls turn through the same 270 degrees, from seven to five o'clock.
void makeRotary (RingSlider& s, juce::Colour fill)
{
    s.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    s.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    s.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
    // Pixels of dragging for the full range.
    s.setMouseDragSensitivity (220);
    s.setColour (juce::Slider::rotarySliderFillColourId, fill);
}

// The default as a legal plain value, its name as the control's name.
void takeParameterLook (juce::Slider& s, juce::RangedAudioParameter& parameter)
{
    // getDefaultValue() is normalised from 0 to 1, but the slider works in plain units.
    s.setDoubleClickReturnValue (true, (double) parameter.convertFrom0to1 (parameter.getDefaultValue()));
    s.setName (parameter.getName (40));
    s.setTitle (parameter.getName (40));
}
} // namespace

RingSlider::~RingSlider() = default;

bool RingSlider::hitTest (int x, int y)
{
    const auto d = juce::Point<float> ((float) getWidth() / 2.0f, (float) getHeight() / 2.0f)
                       .getDistanceFrom ({ (float) x, (float) y });
    // Both edges count as inside. Where knob and ring meet at the same radius, the knob wins
    // because it was added later and lies on top.
    return innerRadius <= d && d <= outerRadius;
}

KnobText formatKnobValue (const juce::String& paramId, double v)
{
    const auto n = std::lround (v);

    if (paramId == "tone")
        return { signedWhole (n), n > 0 ? "Loud" : n < 0 ? "Focus" : "" };

    if (paramId == "output")
    {
        // Anything that would print as 0.0 becomes a true zero, so -0.04 reads "0.0 dB" without a
        // minus.
        if (std::abs (v) < 0.05)
            v = 0.0;
        return { (v > 0.0 ? "+" : v < 0.0 ? minusSign() : juce::String()) + juce::String (std::abs (v), 1) + " dB", {} };
    }

    // tone and output have returned by now; for the rest, whatever rounds to zero is off, so 0.4
    // reads "off".
    if (n <= 0)
        return { "off", {} };

    if (paramId == "slap")
        return { juce::String (n), v <= 50.0 ? "Slap" : "Echo" };

    // The word follows the unrounded value: 25 is a Room, 26 a Chamber, 53 a Hall and 80 a Plate.
    if (paramId == "space")
        return { juce::String (n), v < 26.0 ? "Room" : v < 53.0 ? "Chamber" : v < 80.0 ? "Hall" : "Plate" };

    return { juce::String (n), {} };
}

juce::String mixSuffix (double mixValue)
{
    // 99.5 is the first value that rounds to 100, so "100 %" is never written out.
    if (mixValue >= 99.5)
        return {};
    return middleDot + juce::String (std::lround (mixValue)) + " %";
}

// The margin is a tenth of the diameter, 8 pixels for a knob of 82. reserveRingSpace keeps it
// without a ring, so that ringless knobs line up with their neighbours.
Knob::Knob (juce::AudioProcessorValueTreeState& state, const juce::String& id, const juce::String& caption,
            juce::Colour accent, int knobDiameter, const juce::String& mixParamId, bool reserveRingSpace)
    : paramId (id),
      label (caption),
      diameter (knobDiameter),
      ringMargin (mixParamId.isNotEmpty() || reserveRingSpace ? juce::roundToInt (knobDiameter * 0.1) : 0)
{
    // The Knob's own area lets clicks through; only its children take them.
    setInterceptsMouseClicks (false, true);

    if (mixParamId.isNotEmpty())
    {
        ring = std::make_unique<RingSlider>();
        makeRotary (*ring, palette::olive);
        ring->getProperties().set ("ring", true);
        ring->onValueChange = [this] { repaint(); };
        addAndMakeVisible (*ring);

        if (auto* mix = state.getParameter (mixParamId))
        {
            ringAttachment = std::make_unique<juce::SliderParameterAttachment> (*mix, *ring, nullptr);
            takeParameterLook (*ring, *mix);
            ring->setTooltip ("Mix: drag the ring (double-click = 100 %)");
        }
    }

    makeRotary (slider, accent);
    slider.getProperties().set ("bipolar", paramId == "tone" || paramId == "output");
    // The slider repaints itself, but the value line belongs to the Knob and needs its own
    // repaint.
    slider.onValueChange = [this] { repaint(); };
    addAndMakeVisible (slider);

    if (auto* parameter = state.getParameter (paramId))
    {
        attachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, slider, nullptr);
        takeParameterLook (slider, *parameter);
    }
}

Knob::~Knob()
{
    // The attachments listen to the sliders and must let go of them while they still exist.
    ringAttachment.reset();
    attachment.reset();
}

void Knob::resized()
{
    const auto w = getWidth();
    const auto d = diameter;
    const auto m = ringMargin;

    // For a width of 140, diameter 82 and margin 8 the knob sits at x 29, y 26.
    slider.setBounds (w / 2 - d / 2, m + captionHeight, d, d);

    if (ring != nullptr)
    {
        // The ring's square is 82 + 16 + 12 = 110 wide and shares the knob's centre.
        const auto side = d + 2 * m + 12;
        const auto cx = w / 2;
        const auto cy = m + captionHeight + d / 2;
        ring->setBounds (cx - side / 2, cy - side / 2, side, side);
        // The knob takes clicks up to 41.82 pixels from the centre and the ring from there to 51,
        // which still fits its half side of 55. Without a ring the knob keeps its huge default
        // radius, so its whole square responds.
        slider.outerRadius = 0.51f * (float) d;
        ring->innerRadius = 0.51f * (float) d;
        ring->outerRadius = (float) (d + 2 * m) * 0.5f + 2.0f;
    }
}

void Knob::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();

    g.setColour (palette::ink);
    g.setFont (uiFont (12.0f, true).withExtraKerningFactor (0.12f));
    g.drawText (label, juce::Rectangle<float> (0.0f, 0.0f, w, (float) juce::jmin (16, getHeight())),
                juce::Justification::centred, true);

    const auto text = formatKnobValue (paramId, slider.getValue());
    const auto unit = text.unit.isEmpty() ? juce::String() : " " + text.unit;
    const auto suffix = ring != nullptr ? mixSuffix (ring->getValue()) : juce::String();

    const auto regular = uiFont (13.0f, false);
    const auto bold = uiFont (13.0f, true);
    // Each piece is measured in the font it is drawn with, so that the three together can be
    // centred as one line.
    const auto w1 = regular.getStringWidthFloat (text.value);
    const auto w2 = unit.isEmpty() ? 0.0f : regular.getStringWidthFloat (unit);
    const auto w3 = suffix.isEmpty() ? 0.0f : bold.getStringWidthFloat (suffix);

    const auto x0 = w / 2.0f - (w1 + w2 + w3) / 2.0f;
    const auto y = (float) (diameter + 2 * ringMargin + captionHeight);
    // The two extra pixels leave room for rounding, so that the last glyph is not cut off.
    const auto draw = [&g, y] (const juce::String& s, float x, float width)
    { g.drawText (s, juce::Rectangle<float> (x, y, width + 2.0f, (float) valueLineHeight), juce::Justification::centredLeft, false); };

    g.setFont (regular);
    g.setColour (palette::ink);
    draw (text.value, x0, w1);

    if (unit.isNotEmpty())
    {
        g.setColour (palette::muted);
        draw (unit, x0 + w1, w2);
    }

    if (suffix.isNotEmpty())
    {
        g.setFont (bold);
        g.setColour (palette::olive);
        draw (suffix, x0 + w1 + w2, w3);
    }
}
} // namespace orlenby::ui
