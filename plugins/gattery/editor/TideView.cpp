/*
 * Shows recent modulation as moving water in a round window. A timer drains the engine's ring into
 * a circular history and smooths the gate; paint then reads the history through entry and places
 * it with pointAt. The water's halftone and the surface line both come from the smoothed values,
 * the dotted staircase from the raw ones. Pulling and painting share the history without a lock,
 * so both belong on the message thread.
 */
#include "plugins/gattery/editor/TideView.h"

#include <cmath>

namespace gtry::ui
{
TideView::TideView (const theme::Riso& riso, dsp::DisplayFifo& displayFifo) : theme (riso), fifo (displayFifo)
{
    setOpaque (false);
    // About 30 ticks a second, so roughly three new entries a tick at one entry every 10 ms.
    startTimer (33);
}

TideView::~TideView() { stopTimer(); }

void TideView::resized()
{
    // The 3-pixel margin leaves room for the pink rim, which is printed right of and below the ink
    // one.
    plotArea = { 3.0f, 3.0f, juce::jmax ((float) getWidth() - 6.0f, 0.0f), juce::jmax ((float) getHeight() - 6.0f, 0.0f) };
}

void TideView::timerCallback()
{
    if (pullDisplayValues())
        repaint();
}

bool TideView::pullDisplayValues()
{
    const auto count = fifo.read (incoming.data());

    for (int i = 0; i < count; ++i)
    {
        // Moves on before writing, so writeIndex stays on the newest entry; the first one lands in
        // slot 1.
        writeIndex = (writeIndex + 1) % historySize;
        // A broken value would stick in the glow's smoothing for ever: draw it at rest instead.
        auto value = incoming[(size_t) i];
        for (auto* field : { &value.modulation, &value.smoothed, &value.gate })
            if (! std::isfinite (*field))
                *field = 0.0f;
        history[(size_t) writeIndex] = value;
        filled = juce::jmin (filled + 1, historySize);
    }

    const auto gate = history[(size_t) writeIndex].gate;
    // Closes 40 percent of the gap per call, even when nothing arrived, so the glow's speed
    // depends on the call rate. A gate jumping from 0 to 1 gives 0.4, 0.64, 0.784.
    smoothedGate += (gate - smoothedGate) * 0.4f;

    // Keeps repainting without new entries until the glow has settled: a gap of 1 falls below
    // 0.002 after 13 calls.
    return count > 0 || std::abs (gate - smoothedGate) > 0.002f;
}

const dsp::DisplayEntry& TideView::entry (int stepsBack) const
{
    // C++ remainders keep the sign, so the size is added before the second one. With writeIndex 2,
    // five steps back is -3, which becomes slot 397.
    return history[(size_t) (((writeIndex - stepsBack) % historySize + historySize) % historySize)];
}

juce::Point<float> TideView::pointAt (int stepsBack, float value) const
{
    const auto w = plotArea.getWidth();
    // The newest entry sits at three quarters of the width and the one 399 steps back at the left
    // edge.
    const auto x = plotArea.getX() + 0.75f * w * (1.0f - (float) stepsBack / (float) (historySize - 1));
    const auto v = juce::jlimit (-1.0f, 1.0f, std::isfinite (value) ? value : 0.0f);
    const auto sign = v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f);
    // The power of 0.6 lifts small movements. At width 274 a value of 1 rises 84.9 pixels above
    // the centre, and 0.1 rises 21.3 instead of 8.5. The scale comes from the width, so it suits a
    // square plot.
    const auto y = plotArea.getCentreY() - sign * std::pow (std::abs (v), 0.6f) * 0.62f * (w * 0.5f);
    return { x, y };
}

std::vector<float> TideView::surfaceColumns() const
{
    const auto left = plotArea.getX();
    const auto oldest = oldestIndex();
    const auto head = pointAt (0, entry (0).smoothed);
    std::vector<float> columns ((size_t) (juce::roundToInt (plotArea.getWidth()) + 8));

    for (size_t k = 0; k < columns.size(); ++k)
    {
        const auto x = left + (float) k;

        if (x < head.x)
        {
            // Undoes pointAt's x mapping to find the entry nearest this column. The limit gives
            // columns left of a short history the oldest entry's height. The division is reached
            // only when head.x is right of left, so a zero width cannot divide by zero.
            const auto j = juce::jlimit (0, oldest, juce::roundToInt ((head.x - x) / ((head.x - left) / (float) (historySize - 1))));
            columns[k] = pointAt (j, entry (j).smoothed).y;
        }
        else
        {
            columns[k] = head.y;
        }
    }

    return columns;
}

float TideView::waterDensity (const std::vector<float>& columns, float x, float y) const
{
    if (columns.empty())
        return 0.0f;

    // Clamped as an int before the cast, because a negative column would wrap to a huge index.
    const auto k = (size_t) juce::jlimit (0, (int) columns.size() - 1, juce::roundToInt (x - plotArea.getX()));
    const auto surface = columns[k];

    if (y < surface)
        return 0.0f;

    // Density runs from 0.34 at the surface to 0.76 at the bottom. The minimum depth of 1 avoids
    // dividing by zero when the surface reaches the bottom.
    return juce::jmin ((y - surface) / juce::jmax (plotArea.getBottom() - surface, 1.0f), 1.0f) * 0.42f + 0.34f;
}

float TideView::glowRadius() const
{
    // At width 274 the radius goes from 14 at rest to 79.8 with the gate full. It never falls
    // below 14, so paint can divide by it.
    return 0.48f * (plotArea.getWidth() * 0.5f) * juce::jlimit (0.0f, 1.0f, smoothedGate) + 14.0f;
}

void TideView::paint (juce::Graphics& g)
{
    const auto left = plotArea.getX(), top = plotArea.getY(), w = plotArea.getWidth(), h = plotArea.getHeight();
    const auto cx = plotArea.getCentreX(), cy = plotArea.getCentreY();
    const auto ox = theme.offsetX, oy = theme.offsetY;
    const auto oldest = oldestIndex();

    {
        // The round clip holds for this block alone; the rims come after it, since the shifted
        // pink one would be cut by it.
        juce::Graphics::ScopedSaveState saved (g);

        juce::Path porthole;
        porthole.addEllipse (plotArea);
        g.reduceClipRegion (porthole);

        g.setColour (theme.paper);
        g.fillEllipse (plotArea);
        juce::ColourGradient shade (theme.paper.withAlpha ((juce::uint8) 0), cx, cy, theme.paperShade, left + w, cy, true);
        shade.addColour (0.72, theme.paper.withAlpha ((juce::uint8) 0));
        g.setGradientFill (shade);
        g.fillEllipse (plotArea);

        const auto head = pointAt (0, entry (0).smoothed);
        juce::Path surface;
        for (int i = oldest; i >= 0; --i)
        {
            const auto p = pointAt (i, entry (i).smoothed);

            if (i == oldest)
            {
                // Starts outside the plot so the line's end is hidden by the clip. While the
                // history is short, a flat line leads from the edge to the oldest point.
                surface.startNewSubPath (left - 2.0f, p.y);
                if (p.x > left)
                    surface.lineTo (p);
            }
            else
            {
                surface.lineTo (p);
            }
        }
        surface.lineTo (left + w + 2.0f, head.y);

        // Computed once per paint, because the density function runs for each grid point in the
        // plot.
        const auto columns = surfaceColumns();
        theme.drawHalftone (g, plotArea, theme.blue.withAlpha ((juce::uint8) 204), 4.4f, 0.26f,
                            [this, &columns] (float x, float y) { return waterDensity (columns, x, y); });

        juce::Path restLine, restDashes;
        restLine.startNewSubPath (left, cy);
        restLine.lineTo (left + w, cy);
        const float restPattern[] = { 5.0f, 4.0f };
        juce::PathStrokeType (1.0f).createDashedStroke (restDashes, restLine, restPattern, 2);
        g.setColour (theme.ink.withAlpha ((juce::uint8) 71));
        g.fillPath (restDashes);

        g.setColour (theme.blue);
        g.strokePath (surface, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        const auto gate = juce::jlimit (0.0f, 1.0f, smoothedGate);
        const auto radius = glowRadius();
        const juce::Point<float> glowCentre (head.x + ox, head.y + oy);
        theme.drawHalftone (g, juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (glowCentre),
                            theme.pink.withAlpha ((juce::uint8) 199), 4.0f, 1.31f,
                            [=] (float x, float y)
                            {
                                const auto d = glowCentre.getDistanceFrom ({ x, y }) / radius;
                                // Fades with the square of the distance. With a full gate the
                                // centre has 0.8 and half way out 0.6; at rest the centre keeps
                                // 0.1.
                                return d < 1.0f ? (1.0f - d * d) * (0.7f * gate + 0.1f) : 0.0f;
                            });

        juce::Path trace;
        for (int i = oldest; i >= 0; --i)
        {
            const auto q = pointAt (i, entry (i).modulation);

            if (i == oldest)
            {
                trace.startNewSubPath (q);
                continue;
            }

            const auto current = trace.getCurrentPosition();
            // Goes across at the old height before going up or down, so a jump is drawn as a
            // square step, not a slope. Changes up to half a pixel skip the corner.
            if (std::abs (current.y - q.y) > 0.5f)
                trace.lineTo (q.x, current.y);
            trace.lineTo (q);
        }

        juce::Path traceDots;
        const float tracePattern[] = { 1.6f, 3.0f };
        juce::PathStrokeType (1.3f).createDashedStroke (traceDots, trace, tracePattern, 2);
        g.setColour (theme.ink.withAlpha ((juce::uint8) 140));
        g.fillPath (traceDots);

        const auto dot = pointAt (0, entry (0).modulation);
        g.setColour (theme.paper);
        // The larger paper disc leaves a 2-pixel ring around the ink dot, which sets it off from
        // the water and the trace.
        g.fillEllipse (juce::Rectangle<float> (12.0f, 12.0f).withCentre (dot));
        g.setColour (theme.ink.withAlpha ((juce::uint8) 230));
        g.fillEllipse (juce::Rectangle<float> (8.0f, 8.0f).withCentre (dot));
    }

    const auto rimW = juce::jmax (w - 1.5f, 0.0f), rimH = juce::jmax (h - 1.5f, 0.0f);
    g.setColour (theme.pink.withAlpha ((juce::uint8) 140));
    g.drawEllipse (left + 0.75f + ox, top + 0.75f + oy, rimW, rimH, 1.2f);
    g.setColour (theme.ink.withAlpha ((juce::uint8) 224));
    g.drawEllipse (left + 0.75f, top + 0.75f, rimW, rimH, 1.6f);
}
} // namespace gtry::ui
