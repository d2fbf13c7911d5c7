// BrannixEye: how one wedge of the scene is drawn in each look.

#include "plugins/brannix/editor/BrannixEye.h"

#include <cmath>

using tolvane::mirror::hsv;
using tolvane::mirror::mirrorTransforms;

namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;
} // namespace

juce::Colour BrannixEye::shardColour (const Shard& shard, float saturation, float brightness, float alpha) const
{
    // With hue 30, spread 90 and facet 0.5 the hue is 75 degrees, passed as 0.208 of a turn. The
    // sum is not wrapped, so it can leave 0..1.
    return hsv ((shard.facet * scene.spread + scene.hue) / 360.0f, saturation, brightness, alpha);
}

juce::Colour BrannixEye::rippleColour (const Ripple& ripple) const
{
    // Opacity falls in a straight line from 0.6 at age 0 to nothing at age 1.
    return hsv (ripple.hue / 360.0f, 0.9f, 0.6f, (1.0f - ripple.age) * 0.6f);
}

// Builds the picture from very faint blots that add up over many frames, while a thin veil slowly
// takes older ones away.
void BrannixEye::renderInk (juce::Graphics& g, float w)
{
    const auto& look = currentLook();
    const float r = radius;
    // A fade of 0.035 is an alpha of only 9 out of 255, where 8-bit rounding can leave faint
    // remains; every twelfth frame uses a stronger 0.12.
    const float veilAlpha = renderCount % 12 == 0 ? 0.12f : scene.fade;
    veil (g, look.eyeFill.withAlpha ((juce::uint8) juce::roundToInt (veilAlpha * 255.0f)));

    // With one harsh effect every third shard gets a dot, with two or more every second.
    const int k = scene.harshCount < 2 ? 3 : 2;
    for (size_t j = 0; j < scene.shards.size(); ++j)
    {
        const auto& shard = scene.shards[j];
        // The sine sways the shard by up to 0.35 radians around its place; adding j keeps the
        // shards out of step.
        const float t = std::sin (shard.drift * phase * 0.6f + (float) j) * 0.35f + w * shard.angle;
        const float m = (level * 0.5f * shard.energy + 0.7f) * r * shard.size * 1.7f;
        // The floor of 2 pixels keeps tiny shards visible; the random factor then varies the
        // radius by up to 10 percent either way.
        const float blob = (random.nextFloat() * 0.2f + 0.9f) * std::max (m, 2.0f);
        const float distance = r * shard.reach * (level * 0.15f + 0.85f);
        const auto colour = shardColour (shard, scene.complexity, shard.energy * 0.14f + 0.4f, 1.0f);

        // The second and third angles mirror t at the wedge's edges, 0 and w, so a blot that
        // crosses an edge meets its own reflection there.
        for (const float a : { t, -t, 2.0f * w - t })
        {
            const juce::Point<float> centre (std::cos (a) * distance, std::sin (a) * distance);
            // Skips a blot that lies wholly left of the centre or more than 0.12 r above the x
            // axis, and its dot with it.
            if (centre.y + blob < -0.12f * r || centre.x + blob < 0.0f)
                continue;

            // The uint8 casts choose the 0..255 overload of withAlpha; a float would be taken as
            // 0..1.
            juce::ColourGradient gradient (colour.withAlpha ((juce::uint8) 20), centre, colour.withAlpha ((juce::uint8) 0),
                                           centre.translated (blob, 0.0f), true);
            gradient.addColour (0.55, colour.withAlpha ((juce::uint8) 11));
            g.setGradientFill (gradient);
            g.fillEllipse (juce::Rectangle<float> (blob * 2.0f, blob * 2.0f).withCentre (centre));

            if (scene.harshCount > 0 && (int) j % k == 0)
            {
                // With two harsh effects, level 0.5 and energy 1 the radius is 0.6 + 1.8 + 1 = 3.4
                // pixels.
                const float dot = (float) scene.harshCount * 0.6f * level + shard.energy * 1.8f + 1.0f;
                g.setColour (shardColour (shard, 0.45f, 0.2f, 140.0f / 255.0f));
                g.fillEllipse (juce::Rectangle<float> (dot * 2.0f, dot * 2.0f).withCentre (centre * 0.6f));
            }
        }
    }
}

void BrannixEye::renderGlass (juce::Graphics& g, float w)
{
    const auto& look = currentLook();
    const float r = radius;
    veil (g, look.eyeFill);

    // The shake is centred on zero, so heat 1 and level 1 move a shard by at most 1.5 pixels per
    // axis; silence or zero heat gives none.
    const float jitter = scene.heat * level * 3.0f;
    for (size_t i = 0; i < scene.shards.size(); ++i)
    {
        const auto& shard = scene.shards[i];
        const float a = std::sin (phase * shard.drift * 0.6f + (float) i) * 0.35f + w * shard.angle;
        const float u = (level * 0.15f + 0.85f) * r * shard.reach;
        const float jx = (random.nextFloat() - 0.5f) * jitter;
        const float jy = (random.nextFloat() - 0.5f) * jitter;
        const juce::Point<float> centre (std::cos (a) * u + jx, std::sin (a) * u + jy);

        // A facet of 0 gives a triangle, 0.5 five corners and 0.75 six; the modulo brings a facet
        // of exactly 1 back to three.
        const int corners = 3 + ((int) (shard.facet * 4.0f)) % 4;
        const float size = (level * 0.6f * shard.energy + 0.95f) * r * shard.size;
        juce::Path polygon;
        for (int c = 0; c < corners; ++c)
        {
            // Spaces the corners evenly and turns the whole polygon with the phase, in the
            // direction of the shard's drift.
            const float angle = (float) c * twoPi / (float) corners + phase * shard.drift * 0.5f + (float) i;
            const juce::Point<float> corner (centre.x + std::cos (angle) * size, centre.y + std::sin (angle) * size);
            if (c == 0)
                polygon.startNewSubPath (corner);
            else
                polygon.lineTo (corner);
        }
        polygon.closeSubPath();

        const auto fill = shardColour (shard, std::min (scene.complexity * 0.75f + 0.2f, 0.95f), shard.energy * 0.18f + 0.42f,
                                       158.0f / 255.0f);
        // The edge colour is ARGB, so its first byte, 0xd9, is the alpha.
        drawMirroredPolygon (g, polygon, w, fill, juce::Colour (0xd908070a));
    }
}

void BrannixEye::renderSignal (juce::Graphics& g, float w)
{
    const auto& look = currentLook();
    const float r = radius;
    veil (g, look.eyeFill.withAlpha ((juce::uint8) 76));

    // Turns complexity back into 0..1 and then into 2..16: 0.28 gives 2, and 0.7 or more gives 16.
    const float gain = juce::jlimit (0.0f, 1.0f, (scene.complexity - 0.28f) / 0.42f) * 14.0f + 2.0f;
    const auto transforms = mirrorTransforms (w);
    const juce::PathStrokeType trace (1.3f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    for (const auto& shard : scene.shards)
    {
        // The swing in pixels: gain 16, level 0.5, energy 1 and heat 0 give 9. In silence it stays
        // at 1, so the trace never goes quite flat.
        const float q = gain * level * shard.energy * (scene.heat * 1.5f + 1.0f) + 1.0f;
        const float base = w * shard.angle;
        juce::Path path;
        juce::Point<float> last;
        for (int j = 0; j < 15; ++j)
        {
            const float distance = ((float) j / 14.0f * 0.85f * shard.reach + 0.12f) * r;
            // Dividing by the distance turns pixels into an angle, so the swing is equally wide
            // along the trace. The floor of 20 limits the angle near the centre.
            const float angle = std::sin (phase * 18.0f * shard.energy + (float) j * 2.3f) * q / std::max (20.0f, distance) + base;
            last = { std::cos (angle) * distance, std::sin (angle) * distance };
            if (j == 0)
                path.startNewSubPath (last);
            else
                path.lineTo (last);
        }

        const float dot = level * 3.0f * shard.energy + 1.5f;
        for (const auto& transform : transforms)
        {
            g.setColour (shardColour (shard, 0.9f, 0.62f, 217.0f / 255.0f));
            g.strokePath (path, trace, transform);
            g.setColour (shardColour (shard, 0.9f, 0.72f, 242.0f / 255.0f));
            // Only the centre is transformed, at the trace's last point, so the dot stays a circle
            // in each wedge.
            g.fillEllipse (juce::Rectangle<float> (dot * 2.0f, dot * 2.0f).withCentre (last.transformedBy (transform)));
        }
    }
}
