/*
 * Paints the editor's buttons, menus, tooltips and knobs in the shared palette. The constructor
 * registers colours under JUCE's ids, which stock drawing code and the findColour calls here read
 * back, while the button and knob painters mostly take palette constants directly. Variations are
 * chosen through component properties ("style", "caps", "oscZones", "centreZero"), so a property
 * must be set on the component before it is painted. An absent property reads as empty or false
 * and selects the plain form.
 */
#include "plugins/cresswin/editor/CresswinLookAndFeel.h"

#include "plugins/cresswin/editor/CresswinLook.h"
#include "plugins/cresswin/editor/Surface.h"
#include "shared/fonts/MenuAndTooltipText.h"

#include <cmath>

namespace ui
{
namespace
{
// Angle 0 points straight up and grows clockwise, the convention of JUCE's arcs and rotary
// sliders, so ticks, dots and pointer line up with strokeArc. The cosine is subtracted because y
// grows downwards: a quarter turn gives (centre.x + radius, centre.y).
juce::Point<float> onCircle (juce::Point<float> centre, float radius, float angle)
{
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

void strokeArc (juce::Graphics& g, juce::Point<float> centre, float radius, float from, float to, float thickness)
{
    juce::Path arc;
    // The final true starts a new sub-path at the arc's first point; without it a line would be
    // drawn to there from the path's origin.
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
    g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

LookAndFeel::LookAndFeel()
{
    // The selection highlight keeps the accent's RGB but swaps its alpha: 0xff2f6e6a is masked to
    // 0x002f6e6a and becomes 0x4c2f6e6a, translucent over the editor's background.
    const std::pair<int, juce::uint32> table[] = {
        { juce::TextButton::textColourOffId, colours::cream },
        { juce::TextButton::textColourOnId, colours::cream },
        { juce::PopupMenu::backgroundColourId, colours::headerBand },
        { juce::PopupMenu::textColourId, colours::cream },
        { juce::PopupMenu::headerTextColourId, colours::tagline },
        { juce::PopupMenu::highlightedBackgroundColourId, colours::spaceAccent },
        { juce::PopupMenu::highlightedTextColourId, colours::cream },
        { juce::TextEditor::backgroundColourId, colours::cream },
        { juce::TextEditor::textColourId, colours::ink },
        { juce::TextEditor::outlineColourId, colours::rule },
        { juce::TextEditor::focusedOutlineColourId, colours::timeAccent },
        { juce::TextEditor::highlightColourId, (colours::timeAccent & 0x00ffffffu) | 0x4c000000u },
        { juce::TextEditor::highlightedTextColourId, colours::ink },
        { juce::CaretComponent::caretColourId, colours::ink },
        { juce::TooltipWindow::backgroundColourId, colours::buttonFill },
        { juce::TooltipWindow::textColourId, colours::cream },
        { juce::TooltipWindow::outlineColourId, colours::outlineDark },
    };

    for (auto& [id, argb] : table)
        setColour (id, juce::Colour (argb));
}

juce::Typeface::Ptr LookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // Only the bold flag counts; the requested family name is ignored, so a font resolved through
    // here ends up in one of the two embedded faces.
    return font.isBold() ? boldTypeface() : regularTypeface();
}

void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted, bool down)
{
    const auto area = button.getLocalBounds().toFloat();
    const auto style = button.getProperties()["style"].toString();

    if (style == "accent")
    {
        auto fill = colour (colours::timeAccent);
        // Hover and press add up, in this order. The accent's red channel 47 becomes 62 when
        // hovered, then 56 when also held down.
        if (highlighted)
            fill = lighten (fill, 25.0f / 27.0f);
        if (down)
            fill = darken (fill, 10.0f / 11.0f);
        g.setColour (fill);
        g.fillRoundedRectangle (area, 7.0f);
        return;
    }

    if (style == "outline")
    {
        auto fill = (down || button.getToggleState()) ? colour (colours::displayBody) : colour (colours::cream);
        // Hover lightens the cream resting fill only, so a held or toggled button keeps its darker
        // fill under the mouse. The step is slight: cream's blue channel goes from 219 to 220.
        if (highlighted && ! (down || button.getToggleState()))
            fill = lighten (fill, 100.0f / 103.0f);
        fillAndOutline (g, area, 7.0f, fill, colour (colours::rule), 1.4f);
        return;
    }

    const bool on = button.getToggleState();
    // Plain buttons are see-through when off. Hovering tints them at alpha 0x99, or keeps them
    // opaque when on, and pressing replaces either fill with an opaque darker one, so the order of
    // these tests matters.
    auto fill = on ? colour (colours::buttonFill) : juce::Colours::transparentBlack;
    if (highlighted)
        fill = colour (colours::buttonFill).withAlpha ((juce::uint8) (on ? 0xff : 0x99));
    if (down)
        fill = darken (colour (colours::buttonFill), 5.0f / 6.0f);
    fillAndOutline (g, area, 6.0f, fill, colour (on || highlighted ? colours::tagline : colours::outlineDark), 1.2f);
}

// drawButtonText picks its own fonts, so a change here does not alter the text it paints.
juce::Font LookAndFeel::getTextButtonFont (juce::TextButton&, int) { return makeFont (13.5f, false); }

void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto style = button.getProperties()["style"].toString();
    const bool caps = button.getProperties()["caps"];

    g.setColour (colour (style == "outline" ? colours::ink : colours::cream));
    // "caps" wins over "style": it gives small, bold, spaced capitals whatever the style.
    // Otherwise a button with a style gets bold text and one without gets regular.
    g.setFont (caps ? makeFont (11.5f, true, 0.15f) : makeFont (13.5f, style.isNotEmpty()));
    g.drawText (caps ? button.getButtonText().toUpperCase() : button.getButtonText(), button.getLocalBounds(),
                juce::Justification::centred, true);
}

void LookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (colour (colours::headerBand));
    g.setColour (colour (colours::outlineDark));
    g.drawRect (0, 0, width, height, 1);
}

juce::Font LookAndFeel::getPopupMenuFont() { return makeFont (14.0f, false); }

juce::Font LookAndFeel::getSectionHeaderFont() { return makeFont (14.0f, true); }

juce::Font LookAndFeel::getTooltipFont() { return makeFont (13.0f, true); }

void LookAndFeel::drawPopupMenuSectionHeaderWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                         const juce::String& sectionName, const juce::PopupMenu::Options&)
{
    tolvane::fonts::drawPopupSectionHeader (g, area, sectionName, getSectionHeaderFont(),
                                            findColour (juce::PopupMenu::headerTextColourId));
}

juce::Rectangle<int> LookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                    juce::Rectangle<int> parentArea)
{
    // Nothing is painted here, so the text colour is arbitrary. The font must stay the same as in
    // drawTooltip, or the text would be measured in one face and drawn in another.
    return tolvane::fonts::placeTooltip (tolvane::fonts::layoutTooltip (tipText, getTooltipFont(), juce::Colours::black),
                                         screenPos, parentArea);
}

void LookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const juce::Rectangle<float> bounds ((float) width, (float) height);
    constexpr auto cornerSize = 5.0f;

    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds, cornerSize);
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    // Half a pixel inwards keeps the one-pixel outline from being clipped at the tooltip's edge.
    g.drawRoundedRectangle (bounds.reduced (0.5f), cornerSize, 1.0f);

    tolvane::fonts::layoutTooltip (text, getTooltipFont(), findColour (juce::TooltipWindow::textColourId)).draw (g, bounds);
}

// Picks the component a menu opens inside. An explicit parent wins; without a target the null
// result makes JUCE open the menu as its own desktop window. A target with no parent hosts the
// menu itself.
juce::Component* LookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    if (auto* parent = options.getParentComponent())
        return parent;

    auto* target = options.getTargetComponent();
    if (target == nullptr)
        return nullptr;
    if (target->getParentComponent() == nullptr)
        return target;

    // The nearest Surface above the target is preferred to the top-level component, because a
    // child component shares the transforms of its parents and the menu then scales along with
    // that Surface. The walk starts at the target's parent, so the target itself is not
    // considered.
    for (auto* c = target->getParentComponent(); c != nullptr; c = c->getParentComponent())
        if (dynamic_cast<Surface*> (c) != nullptr)
            return c;

    return target->getTopLevelComponent();
}

void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position, float a0, float a1,
                                    juce::Slider& slider)
{
    // Every radius below is a fraction of the shorter side, so the dial stays round and centred in
    // an oblong area.
    const auto s = (float) juce::jmin (width, height);
    const juce::Point<float> centre ((float) x + (float) width / 2.0f, (float) y + (float) height / 2.0f);
    const auto av = a0 + position * (a1 - a0);
    const auto accent = slider.findColour (juce::Slider::rotarySliderFillColourId);

    g.setColour (colour (colours::muted));
    // Eleven ticks split the travel into ten equal steps; those at 0, 5 and 10 are thicker to mark
    // both ends and the middle.
    for (int i = 0; i <= 10; ++i)
    {
        const auto a = a0 + ((float) i / 10.0f) * (a1 - a0);
        g.drawLine (juce::Line<float> (onCircle (centre, 0.5f * s, a), onCircle (centre, 0.47f * s, a)),
                    i % 5 == 0 ? 1.6f : 1.0f);
    }

    const auto trackRadius = 0.43f * s;
    g.setColour (colour (colours::rule));
    strokeArc (g, centre, trackRadius, a0, a1, 3.0f);

    if ((bool) slider.getProperties()["oscZones"])
    {
        g.setColour (colour (colours::spaceAccent).withAlpha ((juce::uint8) 0xd9));
        // Dots cover the first and last fifth of the travel. Dividing by 8 spreads nine dots so
        // that the first and last fall exactly on the edges of each zone.
        const auto zone = 0.2f * (a1 - a0);
        for (auto start : { a0, a1 - zone })
            for (int i = 0; i < 9; ++i)
                g.fillEllipse (juce::Rectangle<float> (2.0f, 2.0f).withCentre (
                    onCircle (centre, trackRadius + 5.5f, start + zone * (float) i / 8.0f)));
    }

    // With "centreZero" the value arc grows from the middle in either direction. For a0 = -2, a1 =
    // 2 and position 0.25, av is -1 and the arc runs from -1 to 0; jmin and jmax put the ends in
    // order.
    const auto anchor = (bool) slider.getProperties()["centreZero"] ? (a0 + a1) / 2.0f : a0;
    // Skips an arc of next to no length, whose rounded caps would still leave a dot at the resting
    // point.
    if (std::abs (av - anchor) > 0.01f)
    {
        g.setColour (accent);
        strokeArc (g, centre, trackRadius, juce::jmin (av, anchor), juce::jmax (av, anchor), 3.0f);
    }

    const auto m = 0.32f * s;
    const juce::Rectangle<float> body (centre.x - m, centre.y - m, 2.0f * m, 2.0f * m);
    g.setColour (colour (colours::shadow).withAlpha ((juce::uint8) 0x40));
    g.fillEllipse (body.translated (0.0f, 2.0f));

    // The gradient is radial with its bright centre up and to the left of the knob's middle, which
    // makes the cap look lit from there.
    juce::ColourGradient gradient (juce::Colour (0xff4a433cu), centre.x - 0.2f * m, centre.y - 0.3f * m, juce::Colour (0xff161411u),
                                   centre.x + 0.9f * m, centre.y + 0.9f * m, true);
    gradient.addColour (0.6, juce::Colour (0xff25211du));
    g.setGradientFill (gradient);
    g.fillEllipse (body);
    g.setColour (juce::Colour (0xff0e0c0au));
    g.drawEllipse (body, 1.5f);

    g.setColour (colour (colours::cream));
    // The pointer uses the same angle av as the value arc, so both end at the same place. Its
    // width follows the size down to a floor: 2.8 at s = 100, but 2.5 rather than 2.24 at s = 80.
    g.drawLine (juce::Line<float> (onCircle (centre, 0.35f * m, av), onCircle (centre, 0.9f * m, av)), juce::jmax (0.028f * s, 2.5f));

    if (slider.isMouseOverOrDragging())
    {
        g.setColour (accent.withAlpha ((juce::uint8) 0x59));
        g.drawEllipse (body.expanded (2.0f), 1.5f);
    }
}
} // namespace ui
