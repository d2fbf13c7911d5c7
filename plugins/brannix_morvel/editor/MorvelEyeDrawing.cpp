// MorvelEye: how one wedge of the shards is drawn in each look.

#include "plugins/brannix_morvel/editor/MorvelEye.h"

#include <cmath>

using tolvane::mirror::hsv;
using tolvane::mirror::mirrorTransforms;

namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;
// A strand's phase carries a factor 0.6; the Glass rotation undoes it.
constexpr float phaseToRotation = 0.8333333f;
} // namespace

juce::Colour MorvelEye::rippleColour (const Ripple& ripple) const
{
    return currentLook().shadeColour (ripple.hue, (1.0f - ripple.age) * 0.6f);
}

// Draws each strand as a soft round blot in every mirror copy, with small dark specks when harsh
// effects are present. A strand's polar position comes from reach times the radius and angle times
// w, the wedge angle in radians.
void MorvelEye::renderInk (juce::Graphics& g, float w)
{
    const auto& look = currentLook();
    const float r = radius;
    // Every twelfth render uses a veil alpha of 0.12 in place of the fade value, covering what
    // remains of earlier frames faster. A fade of 0.035 becomes 9 of 255, and 0.12 becomes 31.
    const float veilAlpha = renderCount % 12 == 0 ? 0.12f : fade.current;
    veil (g, look.eyeFill.withAlpha ((juce::uint8) juce::jlimit (0, 255, juce::roundToInt (veilAlpha * 255.0f))));

    // One harsh effect puts specks on every third strand; two or more put them on every second,
    // which is strand a of each shard.
    const int k = harshCount < 2 ? 3 : 2;
    const auto transforms = mirrorTransforms (w);
    int n = 0;
    for (const auto& shard : shards)
    {
        const float h = shardHue (shard) / 360.0f;
        // n also advances for strands skipped below, so an invisible shard does not shift the
        // specks of the others.
        for (int strand = 0; strand < 2; ++strand, ++n)
        {
            if (shard.presence <= 0.0f)
                continue;
            const auto& s = strand == 0 ? shard.a : shard.b;
            const float strandPhase = strand == 0 ? shard.phaseA : shard.phaseB;

            // These values hold for a locked shard: no sway and no response to the level. Its size
            // still flickers, and still swells when touched.
            float d = r * s.reach, u = 0.7f, a = w * s.angle;
            if (! shard.locked)
            {
                d = r * s.reach * (level * 0.15f + 0.85f);
                u = level * 0.5f * s.energy + 0.7f;
                a = std::sin (strandPhase) * 0.35f + w * s.angle;
            }
            // The radius flickers by up to a tenth either way around a base of at least 2 pixels.
            // With r = 200, size 0.1, u = 0.7 and no touch glow, the base is 23.8.
            const float G = (random.nextFloat() * 0.2f + 0.9f)
                          * std::max (r * s.size * u * (shard.touchGlow * 0.5f + 1.0f) * 1.7f, 2.0f);
            const auto colour = hsv (h, complexity.current, s.energy * 0.14f + 0.4f, 1.0f);
            const float alpha = (shard.touchGlow * 0.22f + 0.08f) * shard.presence;
            const juce::Point<float> p (d * std::cos (a), d * std::sin (a));

            for (const auto& t : transforms)
            {
                const auto q = p.transformedBy (t);
                // Skips copies lying wholly beyond x = 0 or y = -0.12 r before the costly gradient
                // is built. G is added so that a blot whose edge still reaches across is drawn.
                if (q.y + G < -0.12f * r || q.x + G < 0.0f)
                    continue;
                juce::ColourGradient gradient (colour.withAlpha (alpha), q, colour.withAlpha (0.0f), q.translated (G, 0.0f), true);
                // A straight fade would have 0.45 of the alpha left at this point; 0.5625 keeps
                // the middle of the blot fuller.
                gradient.addColour (0.55, colour.withAlpha (alpha * 0.5625f));
                g.setGradientFill (gradient);
                g.fillEllipse (juce::Rectangle<float> (2.0f * G, 2.0f * G).withCentre (q));

                if (harshCount > 0 && n % k == 0)
                {
                    // Radius in pixels: two harsh effects at level 0.5 and energy 0.5 give 0.6 +
                    // 0.9 + 1 = 2.5. The speck sits at 0.6 of the blot's distance from the centre.
                    const float speck = (float) harshCount * 0.6f * level + s.energy * 1.8f + 1.0f;
                    g.setColour (hsv (h, 0.45f, 0.2f, shard.presence * 0.55f));
                    g.fillEllipse (juce::Rectangle<float> (2.0f * speck, 2.0f * speck).withCentre (q * 0.6f));
                }
            }
        }
    }
}

// Draws each strand as a filled polygon that drawMirroredPolygon repeats around the view. Unlike
// the other two looks, it passes eyeFill to the veil with its alpha unchanged.
void MorvelEye::renderGlass (juce::Graphics& g, float w)
{
    const auto& look = currentLook();
    const float r = radius;
    veil (g, look.eyeFill);

    // The jitter range in pixels; the centre moves by at most half of it, 1.5 pixels at full heat
    // and level.
    const float e = heat * level * 3.0f;
    const float S = std::min (complexity.current * 0.75f + 0.2f, 0.95f);
    int count = 0;
    for (const auto& shard : shards)
    {
        const float h = shardHue (shard) / 360.0f;
        for (int strand = 0; strand < 2; ++strand, ++count)
        {
            if (shard.presence <= 0.0f)
                continue;
            const auto& s = strand == 0 ? shard.a : shard.b;
            const float strandPhase = strand == 0 ? shard.phaseA : shard.phaseB;
            const float gIndex = (float) count;

            // For a locked shard the rotation is just the strand's running number in radians, so
            // neighbouring polygons stand at different angles without turning.
            float a = w * s.angle, d = r * s.reach, jx = 0.0f, jy = 0.0f, rho = gIndex, f = 0.95f;
            if (! shard.locked)
            {
                a = std::sin (strandPhase) * 0.35f + w * s.angle;
                d = r * s.reach * (level * 0.15f + 0.85f);
                jx = (random.nextFloat() - 0.5f) * e;
                jy = (random.nextFloat() - 0.5f) * e;
                // The phase grows by 0.6 times drift, so the polygon turns by 0.5 times drift for
                // each unit of motion and speed.
                rho = gIndex + strandPhase * phaseToRotation;
                f = level * 0.6f * s.energy + 0.95f;
            }

            // The count jumps as the eased facet crosses a quarter: 0.49 gives 4 corners, 0.5
            // gives 5.
            const int corners = glassCorners (s.facet);
            const float Rp = r * s.size * f * (shard.touchGlow * 0.5f + 1.0f);
            const juce::Point<float> centre (d * std::cos (a) + jx, d * std::sin (a) + jy);
            juce::Path polygon;
            for (int j = 0; j < corners; ++j)
            {
                const float angle = (float) j * twoPi / (float) corners + rho;
                const juce::Point<float> corner (centre.x + Rp * std::cos (angle), centre.y + Rp * std::sin (angle));
                if (j == 0)
                    polygon.startNewSubPath (corner);
                else
                    polygon.lineTo (corner);
            }
            polygon.closeSubPath();

            auto fill = hsv (h, S, s.energy * 0.18f + 0.42f, shard.presence * 0.62f);
            const float lighten = shard.touchGlow * 0.7f + 1.0f;
            // Divides each channel's distance from white. A full touch glow makes lighten 1.7, so
            // a channel of 85 becomes 155; without glow the colour is unchanged.
            auto lift = [lighten] (juce::uint8 c) { return (juce::uint8) juce::roundToInt (255.0f - (255.0f - (float) c) / lighten); };
            fill = juce::Colour (lift (fill.getRed()), lift (fill.getGreen()), lift (fill.getBlue()), fill.getAlpha());
            const auto edge = shard.touchGlow > 0.05f ? look.flash.withAlpha (shard.touchGlow) : juce::Colour (0xd908070a);

            drawMirroredPolygon (g, polygon, w, fill, edge);
        }
    }
}

// Draws each strand as a jagged trace running outwards with a dot at its tip, repeated by every
// mirror transform.
void MorvelEye::renderSignal (juce::Graphics& g, float w)
{
    const auto& look = currentLook();
    const float r = radius;
    veil (g, look.eyeFill.withAlpha ((juce::uint8) 76));

    // Undoes the base of 0.28 and the span of 0.42 that syncShards gives complexity, so 0.49
    // becomes 0.5. The part added by heat can pass the top and is cut off at 1.
    const float c = juce::jlimit (0.0f, 1.0f, (complexity.current - 0.28f) / 0.42f);
    const auto transforms = mirrorTransforms (w);
    const juce::PathStrokeType trace (1.3f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    for (const auto& shard : shards)
    {
        if (shard.presence <= 0.0f)
            continue;
        const float h = shardHue (shard) / 360.0f;
        for (int strand = 0; strand < 2; ++strand)
        {
            const auto& s = strand == 0 ? shard.a : shard.b;
            const float b = w * s.angle;
            // The sideways swing in pixels. Zero makes a locked strand a straight ray; an unlocked
            // one keeps a swing of 1 in silence.
            const float t = shard.locked ? 0.0f : (c * 14.0f + 2.0f) * level * s.energy * (heat * 1.5f + 1.0f) + 1.0f;

            juce::Path path;
            juce::Point<float> last;
            for (int j = 0; j < 15; ++j)
            {
                // Fifteen points run from 0.12 r outwards. With r = 200 and reach 0.5 they span 24
                // to 109 pixels.
                const float dj = ((float) j / 14.0f * 0.85f * s.reach + 0.12f) * r;
                // Dividing by the distance turns pixels into an angle, so the swing looks equally
                // wide along the trace. The floor of 20 limits the angle close to the centre.
                const float aj = std::sin ((float) j * 2.3f + shard.spinPhase + (float) strand) * t / std::max (20.0f, dj) + b;
                last = { dj * std::cos (aj), dj * std::sin (aj) };
                if (j == 0)
                    path.startNewSubPath (last);
                else
                    path.lineTo (last);
            }

            const auto lineColour = hsv (h, 0.9f, shard.touchGlow * 0.2f + 0.62f, shard.presence * 0.85f);
            const auto dotColour = hsv (h, 0.9f, shard.touchGlow * 0.2f + 0.72f, shard.presence * 0.95f);
            const float D = level * 3.0f * s.energy + 1.5f + shard.touchGlow * 1.5f;
            for (const auto& transform : transforms)
            {
                g.setColour (lineColour);
                g.strokePath (path, trace, transform);
                g.setColour (dotColour);
                // last still holds the final point of the trace, so the dot sits on its tip in
                // each copy.
                g.fillEllipse (juce::Rectangle<float> (2.0f * D, 2.0f * D).withCentre (last.transformedBy (transform)));
            }
        }
    }
}
