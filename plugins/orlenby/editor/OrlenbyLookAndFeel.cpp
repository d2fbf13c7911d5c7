/*
 * Draws the editor's buttons, menus, knobs and section cards, and holds the small helpers they
 * share. JUCE calls the overrides with a component, and what varies from one knob to another comes
 * from the slider itself: its fill colour and the properties "ring" and "bipolar".
 * drawRotarySlider handles plain knobs and passes a ring slider on to drawMixRing. Both turn the 0
 * to 1 position into an angle between the slider's two end angles, then place ticks, pointer and
 * handle with pointOnCircle, whose angles run the same way as JUCE's arcs.
 */
#include "plugins/orlenby/editor/OrlenbyLookAndFeel.h"

#include "plugins/halvesk/editor/UiFonts.h"
#include "shared/decks/Palette.h"
#include "shared/decks/UiFont.h"
#include "shared/decks/VersionLabel.h"

#include <cmath>

#ifndef ORLENBY_VERSION_STRING
#error "The build names the product version"
#endif

// Filled during static initialisation, so a static initialiser in another source file can't rely
// on it being ready.
const juce::String versionLabel = orlenby::ui::makeVersionLabel (ORLENBY_VERSION_STRING);

// A host may have drawn text before the first editor opened; that must be resolved again in Lato.
const bool uiFontsClearTypefaceCache = true;

namespace
{
// OverlayDialog::paint fills its card with the same value as a literal, so changing it here alone
// makes menus and tooltips differ from the dialog.
const juce::Colour cardDark { 0xff26231f };
const juce::Colour outlineDim { 0xff5a5148 };
const juce::Colour outlineLit { 0xffa59c8c };
const juce::Colour track { 0xffd3c8b0 };

// The rounded ends reach half the stroke width past the arc's end angles.
juce::PathStrokeType roundStroke (float width)
{
    return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

// Angles are radians clockwise from twelve o'clock. The final true starts a sub-path at the arc's
// first point; otherwise a line from the origin would lead into it.
void strokeArc (juce::Graphics& g, juce::Point<float> centre, float radius, float from, float to, float width)
{
    juce::Path arc;
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
    g.strokePath (arc, roundStroke (width));
}
} // namespace

OrlenbyLookAndFeel::OrlenbyLookAndFeel()
    : fonts (getSharedUiFonts())
{
    setColour (juce::Label::textColourId, palette::paper);
    setColour (juce::Label::textWhenEditingColourId, palette::paper);
    setColour (juce::TextEditor::textColourId, palette::paper);
    setColour (juce::TextEditor::backgroundColourId, palette::panel);
    // The cast picks the 0 to 255 overload of withAlpha, not the one taking 0.0 to 1.0; 0x73 is
    // 115 of 255, about 45 percent.
    setColour (juce::TextEditor::highlightColourId, palette::copper.withAlpha ((juce::uint8) 0x73));
    setColour (juce::TextEditor::highlightedTextColourId, palette::paper);
    setColour (juce::CaretComponent::caretColourId, palette::paper);
    setColour (juce::TextEditor::outlineColourId, outlineDim);
    setColour (juce::TextEditor::focusedOutlineColourId, outlineLit);
    setColour (juce::PopupMenu::backgroundColourId, cardDark);
    setColour (juce::PopupMenu::textColourId, palette::paper);
    setColour (juce::PopupMenu::headerTextColourId, outlineLit);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, palette::copper);
    setColour (juce::PopupMenu::highlightedTextColourId, palette::paper);
    // Fully transparent marks an ordinary button: drawButtonBackground tests for it and draws the
    // outlined panel. A button that sets its own colour, as the dialog's action button does, gets
    // a plain fill instead.
    setColour (juce::TextButton::buttonColourId, juce::Colour (0x00000000));
    setColour (juce::TextButton::textColourOffId, palette::paper);
    setColour (juce::TextButton::textColourOnId, palette::paper);
    setColour (juce::TooltipWindow::backgroundColourId, cardDark);
    setColour (juce::TooltipWindow::textColourId, palette::paper);
    setColour (juce::TooltipWindow::outlineColourId, outlineDim);
}

OrlenbyLookAndFeel::~OrlenbyLookAndFeel() = default;

juce::Typeface::Ptr OrlenbyLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    return fonts->getTypefaceForFont (font);
}

void OrlenbyLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                               const juce::Colour& backgroundColour, bool highlighted, bool down)
{
    // Inset by half a pixel so that the 1 px outline covers whole pixels: a 90 px wide button
    // gives 0.5 to 89.5, and the stroke fills 0 to 90. The clamp keeps an empty button from giving
    // a negative size.
    const juce::Rectangle<float> box (0.5f, 0.5f, (float) juce::jmax (0, button.getWidth() - 1),
                                      (float) juce::jmax (0, button.getHeight() - 1));

    if (! backgroundColour.isTransparent())
    {
        g.setColour (down ? backgroundColour.brighter (-0.1f) : highlighted ? backgroundColour.brighter (0.08f)
                                                                            : backgroundColour);
        g.fillRoundedRectangle (box, 6.0f);
        return;
    }

    g.setColour (highlighted ? palette::panel.brighter (0.15f) : palette::panel);
    g.fillRoundedRectangle (box, 6.0f);
    g.setColour (highlighted ? outlineLit : outlineDim);
    g.drawRoundedRectangle (box, 6.0f, 1.0f);
}

juce::Font OrlenbyLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return uiFont (13.0f, true);
}

void OrlenbyLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (cardDark);
    g.setColour (outlineDim);
    g.drawRect (0, 0, width, height, 1);
}

juce::Font OrlenbyLookAndFeel::getPopupMenuFont()
{
    return uiFont (14.0f, false);
}

// An explicit parent wins. Otherwise the menu opens inside the target's top-level component, and
// with neither, nullptr makes it a desktop window of its own.
juce::Component* OrlenbyLookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    if (auto* parent = options.getParentComponent())
        return parent;

    if (auto* target = options.getTargetComponent())
        return target->getTopLevelComponent();

    return nullptr;
}

void OrlenbyLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                           float startAngle, float endAngle, juce::Slider& slider)
{
    using orlenby::ui::pointOnCircle;

    if ((bool) slider.getProperties().getWithDefault ("ring", false))
    {
        // The handle can reach 3.25 px outside the area passed on (radius 5 plus half its 1.5
        // outline, less the ring's 2.5 inset), so the 6 px margin keeps it inside the slider.
        drawMixRing (g, juce::Rectangle<int> (x + 6, y + 6, width - 12, height - 12).toFloat(), position, startAngle,
                     endAngle, slider);
        return;
    }

    // The parts scale with the shorter side. At 100 px the ticks run from radius 47 to 50, the
    // track lies at 43, the body ends at 32 and the pointer spans 11.2 to 28.8.
    const auto s = (float) juce::jmin (width, height);
    const juce::Point<float> centre ((float) x + (float) width / 2.0f, (float) y + (float) height / 2.0f);
    const auto t = startAngle + position * (endAngle - startAngle);
    const auto fill = slider.findColour (juce::Slider::rotarySliderFillColourId);
    const bool bipolar = (bool) slider.getProperties().getWithDefault ("bipolar", false);

    g.setColour (palette::muted);

    // Eleven ticks over the sweep; 0, 5 and 10, the two ends and the middle, are heavier.
    for (int i = 0; i <= 10; ++i)
    {
        const auto a = startAngle + ((float) i / 10.0f) * (endAngle - startAngle);
        g.drawLine (juce::Line<float> (pointOnCircle (centre, 0.47f * s, a), pointOnCircle (centre, 0.5f * s, a)),
                    i % 5 == 0 ? 1.6f : 1.0f);
    }

    g.setColour (track);
    strokeArc (g, centre, 0.43f * s, startAngle, endAngle, 3.0f);

    // Tone and output are centred controls: their arc grows from twelve o'clock either way.
    const auto reference = bipolar ? (startAngle + endAngle) / 2.0f : startAngle;

    // Near the reference no arc is drawn, as its rounded ends would show as a dot. With a sweep of
    // -2.4 to 2.4 and position 0.25, t is -1.2: a bipolar knob fills -1.2 to 0, another -2.4 to
    // -1.2. Taking the smaller angle first serves both sides of the centre.
    if (std::abs (t - reference) > 0.01f)
    {
        g.setColour (fill);
        strokeArc (g, centre, 0.43f * s, juce::jmin (t, reference), juce::jmax (t, reference), 3.0f);
    }

    const auto m = 0.32f * s;
    const auto body = juce::Rectangle<float> (2.0f * m, 2.0f * m).withCentre (centre);

    g.setColour (palette::shadow.withAlpha ((juce::uint8) 0x40));
    g.fillEllipse (body.translated (0.0f, 2.0f));

    // A radial gradient centred up and left of the middle, so the knob looks lit from there. Its
    // radius is the distance between the two points, about 1.63 m, which puts the 0.6 stop close
    // to the body's edge.
    juce::ColourGradient gradient (juce::Colour (0xff4a433c), centre.x - 0.2f * m, centre.y - 0.3f * m,
                                   juce::Colour (0xff161411), centre.x + 0.9f * m, centre.y + 0.9f * m, true);
    gradient.addColour (0.6, juce::Colour (0xff25211d));
    g.setGradientFill (gradient);
    g.fillEllipse (body);
    g.setColour (juce::Colour (0xff0e0c0a));
    g.drawEllipse (body, 1.5f);

    g.setColour (palette::paper);
    g.drawLine (juce::Line<float> (pointOnCircle (centre, 0.35f * m, t), pointOnCircle (centre, 0.9f * m, t)),
                juce::jmax (2.5f, 0.028f * s));

    if (slider.isMouseOverOrDragging())
    {
        g.setColour (fill.withAlpha ((juce::uint8) 0x59));
        g.drawEllipse (juce::Rectangle<float> (2.0f * (m + 2.0f), 2.0f * (m + 2.0f)).withCentre (centre), 1.5f);
    }
}

// Expects an area already inset by the caller. The arc grows from startAngle, and "bipolar" isn't
// read here. A 100 px slider gives an 88 px area and a ring radius of 41.5.
void OrlenbyLookAndFeel::drawMixRing (juce::Graphics& g, juce::Rectangle<float> area, float position, float startAngle,
                                      float endAngle, juce::Slider& slider)
{
    using orlenby::ui::pointOnCircle;

    const auto r = juce::jmin (area.getWidth(), area.getHeight()) / 2.0f - 2.5f;
    const auto centre = area.getCentre();
    const auto t = startAngle + position * (endAngle - startAngle);
    const auto fill = slider.findColour (juce::Slider::rotarySliderFillColourId);

    g.setColour (track);
    strokeArc (g, centre, r, startAngle, endAngle, 2.5f);

    if (t - startAngle > 0.01f)
    {
        g.setColour (fill);
        strokeArc (g, centre, r, startAngle, t, 2.5f);
    }

    const auto handleRadius = slider.isMouseOverOrDragging() ? 5.0f : 4.2f;
    const auto handle = juce::Rectangle<float> (2.0f * handleRadius, 2.0f * handleRadius)
                            .withCentre (pointOnCircle (centre, r, t));
    g.setColour (fill);
    g.fillEllipse (handle);
    g.setColour (palette::paper);
    g.drawEllipse (handle, 1.5f);

    // The caption hangs from the start of the track, so it moves along if the slider's start angle
    // changes.
    const auto start = pointOnCircle (centre, r, startAngle);
    g.setColour (juce::Colour (0xff8b8172));
    g.setFont (uiFont (8.0f, true).withExtraKerningFactor (0.12f));
    g.drawText ("MIX", juce::Rectangle<float> (start.x - 16.0f, start.y + 3.0f, 28.0f, 10.0f),
                juce::Justification::centred, false);
}

namespace orlenby::ui
{
juce::Rectangle<float> drawSectionCard (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour headerColour,
                                        const juce::String& title)
{
    g.setColour (palette::shadow.withAlpha ((juce::uint8) 0x40));
    g.fillRoundedRectangle (area.translated (0.0f, 2.0f), 10.0f);
    g.setColour (juce::Colour (0xffe8dfc8));
    g.fillRoundedRectangle (area, 10.0f);

    // The band is 36 px high, or the whole card if that is lower, so the height returned below
    // can't go negative. Only its top corners are rounded, which lets it meet the body in a
    // straight edge. A card at y 10 and 120 high returns y 46 and height 84.
    const auto hh = juce::jmin (36.0f, area.getHeight());
    const auto corner = juce::jmin (area.getWidth() / 2.0f, 10.0f);
    juce::Path band;
    band.addRoundedRectangle (area.getX(), area.getY(), area.getWidth(), hh, corner, juce::jmin (hh / 2.0f, 10.0f),
                              true, true, false, false);
    g.setColour (headerColour);
    g.fillPath (band);

    g.setColour (palette::paper);
    g.setFont (uiFont (13.0f, true).withExtraKerningFactor (0.16f));
    g.drawText (title, juce::Rectangle<float> (area.getX() + 16.0f, area.getY(), juce::jmax (0.0f, area.getWidth() - 32.0f), hh),
                juce::Justification::centredLeft, true);

    return { area.getX(), area.getY() + hh, area.getWidth(), area.getHeight() - hh };
}

// Built from the code point, so the result doesn't depend on the source file's encoding. The
// string is made on the first call and the reference stays valid after it.
const juce::String& minusSign()
{
    static const juce::String sign = juce::String::charToString ((juce::juce_wchar) 0x2212);
    return sign;
}

// Drops one ".0" at most: 1.0.0 gives v1.0, while 1.10 stays v1.10 because it ends in "10".
juce::String makeVersionLabel (const juce::String& version)
{
    return "v" + (version.endsWith (".0") ? version.dropLastCharacters (2) : version);
}

// Screen y grows downwards, hence the minus before the cosine. Around (50, 50) with radius 10,
// angle 0 gives (50, 40) and a quarter turn gives (60, 50).
juce::Point<float> pointOnCircle (juce::Point<float> centre, float radius, float angle)
{
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}
} // namespace orlenby::ui
