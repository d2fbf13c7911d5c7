/*
 * Shows a choice parameter as a row of cells and writes the clicked cell back to it. The option
 * index is the parameter's plain value, so the options must stand in choice order starting from 0.
 * Painting and hit testing both go through getCellBounds, which keeps what is seen and what is
 * clicked in step. Parameter changes come back through the listener as an async repaint, and the
 * shownIndex and weight callbacks alter the look alone, not the value a click works from. Options
 * starting with "@" end in drawGlyph, which builds one path per identifier and strokes it, or
 * fills dots.
 */
#include "Switch.h"

#include "Buttons.h"

#include <cmath>

namespace krvn::ui
{
using namespace theme;

Switch::Switch (const Riso* risoToUse, juce::RangedAudioParameter& parameterToUse, const juce::StringArray& optionsToUse)
    : riso (risoToUse), parameter (parameterToUse), options (optionsToUse)
{
    // The "@" marks are stripped for the text passed on here: "@new", "@old", "@worn" becomes "new
    // / old / worn".
    makeKeyLike (*this, options.joinIntoString (" / ").removeCharacters ("@"));
    parameter.addListener (this);
}

Switch::~Switch()
{
    // Removed before the cancel, so that no parameter change can queue an update after it.
    parameter.removeListener (this);
    cancelPendingUpdate();
}

int Switch::optionWeight (const juce::String& option)
{
    // A relative width: the text length stands in for its measured width, and the 3 gives short
    // words some padding. Glyphs share one size and so one weight.
    return option.startsWithChar ('@') ? 5 : option.length() + 3;
}

juce::Rectangle<float> Switch::getCellBounds (int index) const
{
    const auto n = options.size();
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // Guards the divisions below, by n for segments and by the total weight for keys.
    if (n == 0)
        return {};

    // Segments are equally wide and touch; separate keys are sized by weight with gaps of 4.
    if (isSegmented())
        return { (float) index * w / (float) n, 0.0f, w / (float) n, h };

    int total = 0, before = 0;

    for (int i = 0; i < n; ++i)
    {
        total += optionWeight (options[i]);
        if (i < index)
            before += optionWeight (options[i]);
    }

    // The gaps come off before the rest is shared out. "Off" and "On" weigh 6 and 5; at width 114
    // the scale is (114 - 4) / 11 = 10, so the keys span 0 to 60 and 64 to 114.
    const auto scale = (w - (float) (n - 1) * 4.0f) / (float) total;
    return { scale * (float) before + 4.0f * (float) index, 0.0f, scale * (float) optionWeight (options[index]), h };
}

int Switch::indexAt (float x) const
{
    // Testing right edges alone gives a gap to the key on its right: with keys at 0 to 60 and 64
    // to 114, x = 62 picks the second. An x left of the row picks the first.
    for (int i = 0; i < options.size(); ++i)
        if (getCellBounds (i).getRight() > x)
            return i;

    // Past the last edge the last option counts; with no options this is -1, which callers must
    // allow for.
    return options.size() - 1;
}

int Switch::currentIndex() const
{
    // Goes from the normalised value to the plain one, snaps it to the range's step and rounds.
    // The final clamp keeps the index within the options if the parameter has more steps than
    // there are options.
    const auto plain = parameter.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter.getValue()));
    const auto snapped = parameter.getNormalisableRange().snapToLegalValue (plain);
    return juce::jlimit (0, juce::jmax (options.size() - 1, 0), juce::roundToInt (snapped));
}

int Switch::getShownIndex() const
{
    // The override affects painting only; mouseUp compares with currentIndex, the real parameter
    // value.
    if (shownIndex)
        return juce::jlimit (0, juce::jmax (options.size() - 1, 0), shownIndex());

    return currentIndex();
}

void Switch::mouseMove (const juce::MouseEvent& e)
{
    hoverIndex = indexAt (e.position.x);
    repaint();
}

void Switch::mouseExit (const juce::MouseEvent&)
{
    hoverIndex = -1;
    repaint();
}

void Switch::mouseUp (const juce::MouseEvent& e)
{
    // A drag is no click, and an empty row would give indexAt's -1 as the target.
    if (! getLocalBounds().contains (e.getPosition()) || e.mouseWasDraggedSinceMouseDown() || options.isEmpty())
        return;

    auto target = indexAt (e.position.x);

    // With two options a click anywhere flips the switch: hitting the selected cell picks the
    // other, and hitting the other picks it directly.
    if (options.size() == 2 && target == currentIndex())
        target = 1 - target;

    const auto& range = parameter.getNormalisableRange();
    // The gesture pair lets the host treat the change as one user edit. The index is converted
    // first because the parameter takes normalised values: index 1 in a range of 0 to 2 is sent as
    // 0.5.
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue ((float) target)));
    parameter.endChangeGesture();
    repaint();
}

void Switch::paint (juce::Graphics& g)
{
    const auto n = options.size();
    const auto selected = getShownIndex();
    // isMouseOver guards against a hoverIndex left from an earlier move.
    const auto hover = isMouseOver() ? hoverIndex : -1;

    if (! isSegmented())
    {
        g.setFont (font (riso->medium, 10.5f, 0.08f));

        for (int i = 0; i < n; ++i)
        {
            const auto cell = getCellBounds (i);
            drawKey (g, cell, i == selected, i == hover, 5.0f);
            g.setColour (colour (i == selected ? paper : ink));
            // The label sits one pixel lower on the selected key, following the sunken face that
            // drawKey gives it.
            drawTrackedText (g, options[i].toUpperCase(), cell.translated (0.0f, i == selected ? 0.5f : -0.5f),
                             juce::Justification::centred);
        }

        return;
    }

    // Without a weight callback the track counts as fully active. The value fades the selected
    // cell from grey to ink, while the other labels switch colour at once at 0.02.
    const auto activity = weight ? weight() : 1.0f;
    const auto active = activity > 0.02f;
    const auto o = juce::jmax ((float) getWidth() - 1.0f, 0.0f);
    // The 1.5 leaves room for the shadow: at height 22 the track runs from 0.5 to 20 and its
    // shadow from 2 to 21.5.
    const auto m = juce::jmax (juce::jmax ((float) getHeight() - 1.0f, 0.0f) - 1.5f, 0.0f);
    const juce::Rectangle<float> track (0.5f, 0.5f, o, m);

    g.setColour (withAlpha (ink, 0x33));
    g.fillRoundedRectangle (0.5f, 2.0f, o, m, 5.0f);
    g.setColour (colour (paper));
    g.fillRoundedRectangle (track, 5.0f);

    {
        // The cells are plain rectangles, so the clip rounds the outer ones. The block ends it
        // before the outline, whose outer half would otherwise be cut off.
        const juce::Graphics::ScopedSaveState clip (g);
        juce::Path trackPath;
        trackPath.addRoundedRectangle (track, 5.0f);
        g.reduceClipRegion (trackPath);

        g.setColour (juce::Colour (idleGrey).interpolatedWith (colour (ink), juce::jlimit (0.0f, 1.0f, activity)));
        g.fillRect (getCellBounds (selected));

        if (hover >= 0 && hover != selected)
        {
            g.setColour (withAlpha (ink, 0x12));
            g.fillRect (getCellBounds (hover));
        }

        g.setColour (colour (rule));
        // Starts at 1 because a divider belongs between cells; each is one pixel wide, centred on
        // the shared edge.
        for (int i = 1; i < n; ++i)
            g.fillRect (getCellBounds (i).getX() - 0.5f, 0.5f, 1.0f, m);
    }

    g.setColour (colour (rule));
    g.drawRoundedRectangle (track, 5.0f, 1.0f);

    g.setFont (font (riso->medium, 10.5f));

    for (int i = 0; i < n; ++i)
    {
        g.setColour (colour (i == selected ? paper : active ? ink : moss));
        const auto cell = getCellBounds (i);

        if (options[i].startsWithChar ('@'))
            drawGlyph (g, options[i], cell.translated (0.0f, -0.75f));
        else
            g.drawText (options[i].toLowerCase(), cell, juce::Justification::centred, false);
    }
}

const std::array<KindGlyphs, 8>& getKindGlyphs()
{
    // Built on the first call and kept, so the returned reference stays valid. Each identifier
    // must match one that drawGlyph knows, or its cell stays blank.
    static const std::array<KindGlyphs, 8> table {
        KindGlyphs { "tapeAge", { "@new", "@old", "@worn" } },
        KindGlyphs { "squashType", { "@opto", "@fet", "@tube" } },
        KindGlyphs { "phaseType", { "@phase", "@flange" } },
        KindGlyphs { "filterType", { "@low", "@band", "@high" } },
        KindGlyphs { "echoStereo", { "@ping", "@auto", "@mono" } },
        KindGlyphs { "spaceType", { "@box", "@chamber", "@plate" } },
        KindGlyphs { "panShape", { "@sine", "@square", "@random" } },
        KindGlyphs { "rotorSpeed", { "@slow", "@stop", "@fast" } },
    };
    return table;
}

namespace
{
// The 18 by 10 frame of a glyph: left, top, centre x, centre y, right and bottom. Some strokes
// reach slightly beyond it.
struct GlyphBox
{
    float L, T, X, Y, R, B;
};

// Approximates a sine with 36 straight pieces across the frame. The minus sign makes positive
// values rise, as y grows downwards; a phase of minus a quarter turn starts at the bottom.
void addWave (juce::Path& p, const GlyphBox& b, float amplitude, float cycles, float phase)
{
    p.startNewSubPath (b.L, b.Y - amplitude * std::sin (phase));

    for (int i = 1; i <= 36; ++i)
    {
        const auto t = (float) i / 36.0f;
        p.lineTo (b.L + 18.0f * t, b.Y - amplitude * std::sin (juce::MathConstants<float>::twoPi * cycles * t + phase));
    }
}

void fillDots (juce::Graphics& g, const GlyphBox& b, std::array<float, 5> heights)
{
    for (int i = 0; i < 5; ++i)
    {
        // The dots shrink from 3.2 to 1.6 from left to right. A height of 0.5 lands on the centre
        // line, and larger values sit lower.
        const auto d = 3.2f - 0.4f * (float) i;
        const auto cx = b.L + 1.5f + 3.75f * (float) i;
        const auto cy = b.T - 1.0f + 12.0f * heights[(size_t) i];
        g.fillEllipse (cx - d / 2.0f, cy - d / 2.0f, d, d);
    }
}

void addComb (juce::Path& p, const GlyphBox& b, int n, bool sharp)
{
    p.startNewSubPath (b.L, b.T + 2.0f);
    // Each of the n notches is centred in its own share of the width: for n = 2 the centres are at
    // 4.5 and 13.5, with a half width of 2.88.
    const auto halfWidth = (sharp ? 0.3f : 0.32f) * 18.0f / (float) n;

    for (int j = 0; j < n; ++j)
    {
        const auto c = b.L + ((float) j + 0.5f) * 18.0f / (float) n;
        p.lineTo (c - halfWidth, b.T + 2.0f);

        if (sharp)
        {
            p.lineTo (c, b.B);
            p.lineTo (c + halfWidth, b.T + 2.0f);
        }
        else
        {
            // A quadratic curve goes only halfway to its control point, so this notch bottoms out
            // at T + 8, while the sharp ones reach T + 10.
            p.quadraticTo (c, b.T + 14.0f, c + halfWidth, b.T + 2.0f);
        }
    }

    p.lineTo (b.R, b.T + 2.0f);
}

void addChevron (juce::Path& p, const GlyphBox& b, float dx)
{
    p.startNewSubPath (b.X - 2.5f + dx, b.T);
    p.lineTo (b.X + 2.5f + dx, b.Y);
    p.lineTo (b.X - 2.5f + dx, b.B);
}
} // namespace

void drawGlyph (juce::Graphics& g, const juce::String& id, juce::Rectangle<float> cell)
{
    const auto L = cell.getX() + (cell.getWidth() - 18.0f) / 2.0f;
    const auto T = cell.getY() + (cell.getHeight() - 10.0f) / 2.0f;
    const GlyphBox b { L, T, L + 9.0f, T + 5.0f, L + 18.0f, T + 10.0f };
    const auto X = b.X, Y = b.Y, R = b.R, B = b.B;
    juce::Path p;

    // Dots are filled rather than stroked, so they are drawn at once and skip the common stroke at
    // the end.
    if (id == "@ping" || id == "@auto" || id == "@mono")
    {
        if (id == "@ping")
            fillDots (g, b, { 0.1f, 0.9f, 0.1f, 0.9f, 0.1f });
        else if (id == "@auto")
            fillDots (g, b, { 0.5f, 0.1f, 0.5f, 0.9f, 0.5f });
        else
            fillDots (g, b, { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f });
        return;
    }

    if (id == "@new")
    {
        p.startNewSubPath (L, Y);
        p.lineTo (R, Y);
    }
    else if (id == "@old")
        addWave (p, b, 2.2f, 1.5f, 0.0f);
    else if (id == "@worn")
    {
        // Three pieces of a single wave with gaps between them; t is measured over the whole
        // width, so the pieces stay on the same curve.
        for (const auto& [from, to] : { std::pair { 0.0f, 0.30f }, std::pair { 0.42f, 0.62f }, std::pair { 0.75f, 1.0f } })
            for (int i = 0; i < 9; ++i)
            {
                const auto t = from + (to - from) * (float) i / 8.0f;
                const juce::Point<float> point (L + 18.0f * t, Y - 3.2f * std::sin (9.0f * t));
                if (i == 0)
                    p.startNewSubPath (point);
                else
                    p.lineTo (point);
            }
    }
    else if (id == "@opto")
    {
        p.addEllipse (X - 3.0f, Y - 3.0f, 6.0f, 6.0f);
        for (int k = 0; k < 8; ++k)
        {
            // Eight rays, 45 degrees apart, each its own subpath so that no line joins them.
            const auto angle = (float) k * juce::MathConstants<float>::pi / 4.0f;
            p.startNewSubPath (X + 4.6f * std::cos (angle), Y + 4.6f * std::sin (angle));
            p.lineTo (X + 6.6f * std::cos (angle), Y + 6.6f * std::sin (angle));
        }
    }
    else if (id == "@fet")
    {
        p.startNewSubPath (X - 4.5f, Y + 0.5f);
        p.lineTo (X - 4.5f, Y - 2.0f);
        p.quadraticTo (X - 4.5f, T - 0.5f, X, T - 0.5f);
        p.quadraticTo (X + 4.5f, T - 0.5f, X + 4.5f, Y - 2.0f);
        p.lineTo (X + 4.5f, Y + 0.5f);
        p.closeSubPath();
        for (auto legX : { X - 2.6f, X, X + 2.6f })
        {
            p.startNewSubPath (legX, Y + 0.5f);
            p.lineTo (legX, B + 0.5f);
        }
    }
    else if (id == "@tube")
    {
        p.startNewSubPath (X - 3.5f, Y + 3.0f);
        p.lineTo (X - 3.5f, T + 2.0f);
        p.quadraticTo (X - 3.5f, T - 1.5f, X, T - 1.5f);
        p.quadraticTo (X + 3.5f, T - 1.5f, X + 3.5f, T + 2.0f);
        p.lineTo (X + 3.5f, Y + 3.0f);
        p.startNewSubPath (X - 5.0f, Y + 3.0f);
        p.lineTo (X + 5.0f, Y + 3.0f);
        for (auto pinX : { X - 1.5f, X + 1.5f })
        {
            p.startNewSubPath (pinX, Y + 3.0f);
            p.lineTo (pinX, B + 0.5f);
        }
        p.startNewSubPath (X - 1.5f, Y + 0.5f);
        p.lineTo (X - 1.5f, Y - 1.5f);
        p.lineTo (X + 1.5f, Y - 1.5f);
        p.lineTo (X + 1.5f, Y + 0.5f);
    }
    else if (id == "@low")
    {
        p.startNewSubPath (L, T + 2.5f);
        p.lineTo (L + 8.1f, T + 2.5f);
        p.quadraticTo (L + 11.16f, T + 0.5f, L + 12.6f, Y);
        p.lineTo (R, B);
    }
    else if (id == "@band")
    {
        p.startNewSubPath (L, B);
        p.quadraticTo (L + 6.3f, B, X - 2.0f, T + 2.0f);
        p.quadraticTo (X, T - 1.0f, X + 2.0f, T + 2.0f);
        p.quadraticTo (L + 11.7f, B, R, B);
    }
    else if (id == "@high")
    {
        // The mirror image of "@low": matching x offsets add up to 18, such as 8.1 and 9.9.
        p.startNewSubPath (R, T + 2.5f);
        p.lineTo (L + 9.9f, T + 2.5f);
        p.quadraticTo (L + 6.84f, T + 0.5f, L + 5.4f, Y);
        p.lineTo (L, B);
    }
    else if (id == "@phase")
        addComb (p, b, 2, false);
    else if (id == "@flange")
        addComb (p, b, 4, true);
    else if (id == "@box")
        p.addRectangle (X - 3.0f, Y - 2.5f, 6.0f, 6.0f);
    else if (id == "@chamber")
    {
        p.startNewSubPath (L + 2.0f, B + 0.5f);
        p.lineTo (L + 2.0f, T + 3.5f);
        p.quadraticTo (L + 2.0f, T - 1.0f, X, T - 1.0f);
        p.quadraticTo (L + 16.0f, T - 1.0f, L + 16.0f, T + 3.5f);
        p.lineTo (L + 16.0f, B + 0.5f);
        p.closeSubPath();
    }
    else if (id == "@plate")
    {
        p.addRectangle (L + 1.0f, Y + 1.5f, 16.0f, 2.5f);
        for (auto hangX : { L + 3.0f, L + 15.0f })
        {
            p.startNewSubPath (hangX, T - 0.5f);
            p.lineTo (hangX, Y + 1.5f);
        }
    }
    else if (id == "@sine")
        addWave (p, b, 5.0f, 1.0f, 0.0f);
    else if (id == "@square")
    {
        p.startNewSubPath (L, B);
        p.lineTo (L, T);
        p.lineTo (X, T);
        p.lineTo (X, B);
        p.lineTo (R, B);
        p.lineTo (R, T);
    }
    else if (id == "@random")
    {
        p.startNewSubPath (L, T + 5.5f);
        const std::array<float, 5> levels { 0.55f, 0.10f, 0.90f, 0.35f, 0.70f };
        for (int k = 0; k < 5; ++k)
        {
            // The first line of each round is the vertical step to the new level, the second the
            // flat run; five runs of 3.6 fill the 18.
            p.lineTo (L + 3.6f * (float) k, T + 10.0f * levels[(size_t) k]);
            p.lineTo (L + 3.6f * (float) (k + 1), T + 10.0f * levels[(size_t) k]);
        }
    }
    else if (id == "@slow")
        addChevron (p, b, 0.0f);
    else if (id == "@fast")
    {
        addChevron (p, b, -3.0f);
        addChevron (p, b, 3.0f);
    }
    else if (id == "@stop")
        p.addRectangle (X - 3.5f, Y - 3.5f, 7.0f, 7.0f);
    else if (id == "@swing")
        addWave (p, b, 5.0f, 1.0f, -juce::MathConstants<float>::halfPi);
    else if (id == "@ramp")
    {
        p.startNewSubPath (L, B);
        p.lineTo (X, T);
        p.lineTo (X, B);
        p.lineTo (R, T);
        p.lineTo (R, B);
    }
    else
        return;

    // The shared stroke for all path glyphs, in whatever colour the caller has set.
    g.strokePath (p, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace krvn::ui
