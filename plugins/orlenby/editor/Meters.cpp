/*
 * Draws a gain reduction bar and a VU needle, and smooths the values meant for them.
 * MeterBallistics turns published readings into display values, one step per call; the setters
 * store a value and ask for a repaint only if it moved far enough, and painting works from the
 * stored value alone. Both meters let mouse clicks through.
 */
#include "plugins/orlenby/editor/Meters.h"

#include "plugins/orlenby/editor/OrlenbyLookAndFeel.h"
#include "shared/decks/Palette.h"
#include "shared/decks/UiFont.h"

#include <cmath>

namespace orlenby::ui
{
namespace
{
const juce::Colour panelEdge { 0xffb9ae98 };
const juce::Colour tickColour { 0xff8b8172 };
const juce::Colour red { 0xffa8362a };

float radians (float degrees)
{
    return degrees * 0.017453292f;
}

void drawCaption (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box)
{
    g.setColour (palette::muted);
    g.setFont (uiFont (9.5f, true).withExtraKerningFactor (0.13f));
    g.drawText (text, box, juce::Justification::centredLeft, true);
}
} // namespace

void drawMeterPanel (juce::Graphics& g, juce::Rectangle<float> area)
{
    // The half-pixel inset puts the one-pixel outline on whole pixels; jmax keeps an empty area
    // from giving a negative size.
    const juce::Rectangle<float> box (area.getX() + 0.5f, area.getY() + 0.5f, juce::jmax (0.0f, area.getWidth() - 1.0f),
                                      juce::jmax (0.0f, area.getHeight() - 1.0f));
    g.setColour (juce::Colour (0xffd9cfb6));
    g.fillRoundedRectangle (box, 7.0f);
    g.setColour (panelEdge);
    g.drawRoundedRectangle (box, 7.0f, 1.0f);
}

GrMeter::GrMeter()
{
    setInterceptsMouseClicks (false, false);
}

GrMeter::~GrMeter() = default;

void GrMeter::setGainReduction (float dB)
{
    const auto clamped = juce::jlimit (0.0f, fullScaleDb, dB);

    // Compared with the stored value, not the previous call's, so a slow drift still shows once it
    // adds up to the step. Clamping comes first: going from 25 to 30 dB repaints nothing.
    if (std::abs (clamped - gainReduction) >= meterRepaintStep)
    {
        gainReduction = clamped;
        repaint();
    }
}

void GrMeter::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    drawMeterPanel (g, getLocalBounds().toFloat());
    drawCaption (g, "GR", { 12.0f, 6.0f, 40.0f, 12.0f });

    g.setColour (panelEdge);
    g.fillRoundedRectangle (12.0f, 22.0f, w - 24.0f, 9.0f, 3.0f);

    if (gainReduction > 0.05f)
    {
        // At a width of 192 the track is 168 wide, so 10 dB fills 84 pixels, from x 96 to its
        // right end at 180.
        const auto b = gainReduction * (w - 24.0f) / fullScaleDb;
        g.setColour (palette::copper);
        g.fillRoundedRectangle (w - 12.0f - b, 22.0f, b, 9.0f, 3.0f);
    }

    g.setFont (uiFont (9.0f, false));

    for (int v = 0; v <= 20; v += 5)
    {
        // The same scale as the bar: 0 at x 180 and 20 at x 12 for a width of 192, 42 pixels per 5
        // dB.
        const auto x = (w - 12.0f) - ((float) v / fullScaleDb) * (w - 24.0f);
        g.setColour (tickColour);
        g.drawLine (x, 34.0f, x, 38.0f, 1.0f);
        g.setColour (palette::muted);
        g.drawText (v == 0 ? juce::String ("0") : minusSign() + juce::String (v), juce::Rectangle<float> (x - 15.0f, 40.0f, 30.0f, 12.0f),
                    juce::Justification::centred, true);
    }
}

VuMeter::VuMeter()
{
    setInterceptsMouseClicks (false, false);
}

VuMeter::~VuMeter() = default;

void VuMeter::setLevel (float vuDb)
{
    // Not clamped here; angleForLevel() limits the needle at the top.
    if (std::abs (vuDb - level) >= meterRepaintStep)
    {
        level = vuDb;
        repaint();
    }
}

float VuMeter::angleForLevel (float dB)
{
    // At -20 dB the amplitude is 0.1 and the angle -48; 0 dB gives about 17.8 degrees. The cap at
    // +4 stops the needle near 60.6, and very low levels approach about -55.3, slightly left of
    // the scale.
    const auto amplitude = std::pow (10.0f, juce::jmin (dB, 4.0f) / 20.0f);
    return (amplitude - 0.1f) / (std::pow (10.0f, 0.15f) - 0.1f) * 96.0f - 48.0f;
}

void VuMeter::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    drawMeterPanel (g, getLocalBounds().toFloat());

    // The pivot lies below the panel, so without the clip the needle would be drawn past the lower
    // edge. The saved state lifts the clip on return.
    const juce::Graphics::ScopedSaveState saved (g);
    juce::Path clip;
    clip.addRoundedRectangle (1.0f, 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f), 6.0f);
    g.reduceClipRegion (clip);

    const juce::Point<float> pivot (w / 2.0f, h + 18.0f);
    // At a height of 100 the pivot is at y 118 and the radius 88, so the scale's top is at y 30,
    // with room above for the numbers.
    const auto r = h - 12.0f;
    const auto at = [pivot] (float radius, float dB) { return pointOnCircle (pivot, radius, radians (angleForLevel (dB))); };
    const auto arc = [pivot] (float radius, float fromDb, float toDb)
    {
        juce::Path p;
        p.addCentredArc (pivot.x, pivot.y, radius, radius, 0.0f, radians (angleForLevel (fromDb)),
                         radians (angleForLevel (toDb)), true);
        return p;
    };

    g.setColour (red);
    // Butt ends stop the thick red band exactly at 0 and +3.
    g.strokePath (arc (r - 2.0f, 0.0f, 3.0f), juce::PathStrokeType (5.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    g.setColour (palette::muted);
    g.strokePath (arc (r - 6.0f, -20.0f, 3.0f), juce::PathStrokeType (1.0f));

    g.setFont (uiFont (9.0f, false));

    for (int dB : { -20, -10, -7, -5, -3, -2, -1, 0, 1, 2, 3 })
    {
        // Major marks are longer, thicker and numbered; numbers below zero are written without
        // their minus.
        const bool major = dB == -20 || dB == -10 || dB == -5 || dB == -3 || dB == 0 || dB == 3;
        const auto db = (float) dB;
        g.setColour (dB <= 0 ? palette::ink : red);
        g.drawLine (juce::Line<float> (at (r - 6.0f, db), at (major ? r : r - 2.0f, db)), major ? 1.4f : 1.0f);

        if (major)
        {
            const auto p = at (r + 9.0f, db);
            g.setColour (dB <= 0 ? palette::muted : red);
            g.drawText (dB <= 0 ? juce::String (-dB) : "+" + juce::String (dB),
                        juce::Rectangle<float> (p.x - 12.0f, p.y - 6.0f, 24.0f, 12.0f), juce::Justification::centred, true);
        }
    }

    drawCaption (g, "VU", { 10.0f, h - 18.0f, 40.0f, 12.0f });

    g.setColour (palette::ink);
    // Drawn last, so that the needle lies over the scale.
    g.drawLine (juce::Line<float> (pivot, at (r - 2.0f, level)), 1.5f);
}

void MeterBallistics::step (float reductionDb, float meanSquare)
{
    // A value that is no number reads as none: one NaN would otherwise stick in the easing for good.
    if (! std::isfinite (reductionDb))
        reductionDb = 0.0f;
    // Zero ends at the -60 floor below.
    if (! std::isfinite (meanSquare))
        meanSquare = 0.0f;

    // Fast attack, slower release, as a mechanical meter would read.
    const auto target = -reductionDb;
    // With -6 published and the display at 0, the steps read 3.6 and then 5.04; once the reduction
    // ends, 6 falls to 4.68 on the first step.
    grDisplay += (target - grDisplay) * (target > grDisplay ? 0.6f : 0.22f);

    // 0 VU stands for an RMS of -18 dBFS.
    auto levelDb = meanSquare > 1.0e-10f ? 10.0f * std::log10 (meanSquare) + 18.0f : -60.0f;
    // A mean square of 0.01 is -20 dB and reads -2; 1e-9 would read -72 and is held at -60. The
    // check against 1e-10 above keeps log10 away from zero.
    levelDb = juce::jmax (levelDb, -60.0f);
    vuDisplay += (levelDb - vuDisplay) * 0.32f;
}
} // namespace orlenby::ui
