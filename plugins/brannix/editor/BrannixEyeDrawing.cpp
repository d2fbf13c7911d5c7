// BrannixEye: how a frame is drawn. One wedge picture is painted per frame and drawn `segments`
// times around the centre, every second copy mirrored.

#include "plugins/brannix/editor/BrannixEye.h"

#include <cmath>

namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;

float frac (float x)
{
    return x - std::floor (x);
}

juce::Colour hsv (float hue, float saturation, float brightness, float alpha)
{
    return juce::Colour::fromHSV (frac (hue), saturation, brightness, alpha);
}

// The three mirror images of wedge space: as is, reflected in the x axis, and reflected in the
// wedge's far edge, so figures crossing an edge continue into the neighbouring wedges.
std::array<juce::AffineTransform, 3> mirrorTransforms (float w)
{
    const float c = std::cos (2.0f * w), s = std::sin (2.0f * w);
    return { juce::AffineTransform(), juce::AffineTransform (1.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f),
             juce::AffineTransform (c, s, 0.0f, s, -c, 0.0f) };
}
} // namespace

juce::Colour BrannixEye::shardColour (const Shard& shard, float saturation, float brightness, float alpha) const
{
    return hsv ((shard.facet * scene.spread + scene.hue) / 360.0f, saturation, brightness, alpha);
}

void BrannixEye::renderMirrorImage()
{
    const int width = juce::roundToInt (radius * 2.0f);
    const int height = juce::roundToInt (1.12f * radius * 2.0f);
    // A view that was never given an area keeps its initial radius, yet has nothing to show.
    if (width <= 0 || height <= 0 || getLocalBounds().isEmpty())
        return;

    if (! mirrorImage.isValid() || mirrorImage.getWidth() != width || mirrorImage.getHeight() != height)
    {
        mirrorImage = juce::Image (juce::Image::ARGB, width, height, true);
        juce::Graphics fill (mirrorImage);
        fill.fillAll (currentLook().eyeFill);
    }

    juce::Graphics g (mirrorImage);
    g.addTransform (juce::AffineTransform::translation (0.0f, 0.12f * radius).scaled (imageScale));
    ++renderCount;
    const float w = twoPi / (float) juce::jmax (1, scene.segments);
    switch (juce::jlimit (0, 2, shownLook))
    {
        case 0: renderInk (g, w); break;
        case 1: renderGlass (g, w); break;
        default: renderSignal (g, w); break;
    }
}

void BrannixEye::renderInk (juce::Graphics& g, float w)
{
    const auto& look = currentLook();
    const float r = radius;
    const float veil = renderCount % 12 == 0 ? 0.12f : scene.fade;
    g.setColour (look.eyeFill.withAlpha ((juce::uint8) juce::roundToInt (veil * 255.0f)));
    g.fillRect (juce::Rectangle<float> (0.0f, -0.12f * r, r, 1.12f * r));

    const int k = scene.harshCount < 2 ? 3 : 2;
    for (size_t j = 0; j < scene.shards.size(); ++j)
    {
        const auto& shard = scene.shards[j];
        const float t = std::sin (shard.drift * phase * 0.6f + (float) j) * 0.35f + w * shard.angle;
        const float m = (level * 0.5f * shard.energy + 0.7f) * r * shard.size * 1.7f;
        const float blob = (random.nextFloat() * 0.2f + 0.9f) * std::max (m, 2.0f);
        const float distance = r * shard.reach * (level * 0.15f + 0.85f);
        const auto colour = shardColour (shard, scene.complexity, shard.energy * 0.14f + 0.4f, 1.0f);

        for (const float a : { t, -t, 2.0f * w - t })
        {
            const juce::Point<float> centre (std::cos (a) * distance, std::sin (a) * distance);
            if (centre.y + blob < -0.12f * r || centre.x + blob < 0.0f)
                continue;

            juce::ColourGradient gradient (colour.withAlpha ((juce::uint8) 20), centre, colour.withAlpha ((juce::uint8) 0),
                                           centre.translated (blob, 0.0f), true);
            gradient.addColour (0.55, colour.withAlpha ((juce::uint8) 11));
            g.setGradientFill (gradient);
            g.fillEllipse (juce::Rectangle<float> (blob * 2.0f, blob * 2.0f).withCentre (centre));

            if (scene.harshCount > 0 && (int) j % k == 0)
            {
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
    g.setColour (look.eyeFill);
    g.fillRect (juce::Rectangle<float> (0.0f, -0.12f * r, r, 1.12f * r));

    const float jitter = scene.heat * level * 3.0f;
    const auto transforms = mirrorTransforms (w);
    const juce::PathStrokeType outline (2.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded);
    for (size_t i = 0; i < scene.shards.size(); ++i)
    {
        const auto& shard = scene.shards[i];
        const float a = std::sin (phase * shard.drift * 0.6f + (float) i) * 0.35f + w * shard.angle;
        const float u = (level * 0.15f + 0.85f) * r * shard.reach;
        const float jx = (random.nextFloat() - 0.5f) * jitter;
        const float jy = (random.nextFloat() - 0.5f) * jitter;
        const juce::Point<float> centre (std::cos (a) * u + jx, std::sin (a) * u + jy);

        const int corners = 3 + ((int) (shard.facet * 4.0f)) % 4;
        const float size = (level * 0.6f * shard.energy + 0.95f) * r * shard.size;
        juce::Path polygon;
        for (int c = 0; c < corners; ++c)
        {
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
        for (const auto& transform : transforms)
        {
            g.setColour (fill);
            g.fillPath (polygon, transform);
            g.setColour (juce::Colour (0xd908070a));
            g.strokePath (polygon, outline, transform);
        }
    }
}

void BrannixEye::renderSignal (juce::Graphics& g, float w)
{
    const auto& look = currentLook();
    const float r = radius;
    g.setColour (look.eyeFill.withAlpha ((juce::uint8) 76));
    g.fillRect (juce::Rectangle<float> (0.0f, -0.12f * r, r, 1.12f * r));

    const float gain = juce::jlimit (0.0f, 1.0f, (scene.complexity - 0.28f) / 0.42f) * 14.0f + 2.0f;
    const auto transforms = mirrorTransforms (w);
    const juce::PathStrokeType trace (1.3f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    for (const auto& shard : scene.shards)
    {
        const float q = gain * level * shard.energy * (scene.heat * 1.5f + 1.0f) + 1.0f;
        const float base = w * shard.angle;
        juce::Path path;
        juce::Point<float> last;
        for (int j = 0; j < 15; ++j)
        {
            const float distance = ((float) j / 14.0f * 0.85f * shard.reach + 0.12f) * r;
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
            g.fillEllipse (juce::Rectangle<float> (dot * 2.0f, dot * 2.0f).withCentre (last.transformedBy (transform)));
        }
    }
}

void BrannixEye::paint (juce::Graphics& g)
{
    const auto& look = currentLook();
    const float r = radius;
    if (r <= 0.0f)
        return;
    const float cx = (float) getWidth() * 0.5f, cy = (float) getHeight() * 0.5f;
    const auto disc = juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre ({ cx, cy });

    g.setColour (look.eyeFill);
    g.fillEllipse (disc);

    if (mirrorImage.isValid())
    {
        const float w = twoPi / (float) juce::jmax (1, scene.segments);
        juce::Path wedge;
        wedge.startNewSubPath (0.0f, 0.0f);
        for (int i = 0; i <= 24; ++i)
        {
            const float a = (float) i * (w + 0.06f) / 24.0f - 0.03f;
            wedge.lineTo (std::cos (a) * r, std::sin (a) * r);
        }
        wedge.closeSubPath();

        // Reflection in the wedge's bisector: mirror in the x axis, then turn by a whole wedge.
        const auto bisectorMirror = juce::AffineTransform (1.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f).rotated (w);
        const auto toWedgeSpace = juce::AffineTransform::scale (1.0f / imageScale).translated (0.0f, -0.12f * r);
        for (int i = 0; i < scene.segments; ++i)
        {
            const juce::Graphics::ScopedSaveState saved (g);
            auto transform = (i % 2 == 1) ? bisectorMirror : juce::AffineTransform();
            transform = transform.rotated ((float) i * w + rotation).translated (cx, cy);
            g.addTransform (transform);
            g.reduceClipRegion (wedge);
            if (! g.isClipEmpty())
                g.drawImageTransformed (mirrorImage, toWedgeSpace);
        }
    }

    if (juce::jlimit (0, 2, shownLook) == 2)
    {
        const juce::Graphics::ScopedSaveState saved (g);
        juce::Path clip;
        clip.addEllipse (disc);
        g.reduceClipRegion (clip);
        paintSignalOverlay (g, cx, cy);
    }

    if (flash > 0.01f)
    {
        const int lookIndex = juce::jlimit (0, 2, shownLook);
        const float f = lookIndex == 0 ? 0.9f : lookIndex == 1 ? 0.45f : 0.3f;
        g.setColour (look.flash.withAlpha ((juce::uint8) juce::roundToInt (juce::jlimit (0.0f, 1.0f, flash * f) * 255.0f)));
        g.fillEllipse (disc);
    }

    g.setColour (look.eyeRing);
    const float ringDiameter = std::max (2.0f * r - 2.0f, 0.0f);
    g.drawEllipse (juce::Rectangle<float> (ringDiameter, ringDiameter).withCentre ({ cx, cy }).reduced (1.0f), 2.0f);

    if (holdProgress > 0.01f)
    {
        juce::Path arc;
        arc.addCentredArc (cx, cy, r - 12.0f, r - 12.0f, 0.0f, 0.0f, holdProgress * twoPi, true);
        g.setColour (look.holdArc);
        g.strokePath (arc, juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

void BrannixEye::paintSignalOverlay (juce::Graphics& g, float cx, float cy)
{
    const float r = radius;
    for (const auto& ripple : ripples)
    {
        g.setColour (hsv (ripple.hue / 360.0f, 0.9f, 0.6f, 1.0f)
                         .withAlpha ((juce::uint8) juce::roundToInt ((1.0f - ripple.age) * 0.6f * 255.0f)));
        const float d = 2.0f * r * ripple.age;
        g.drawEllipse (juce::Rectangle<float> (d, d).withCentre ({ cx, cy }), 1.5f);
    }

    const auto lit = hsv (scene.hue / 360.0f, 0.9f, 0.65f, 1.0f).withAlpha ((juce::uint8) 230);
    const auto unlit = juce::Colour (0x598ca0be);
    for (int i = 0; i < 72; ++i)
    {
        const float angle = (float) i / 72.0f * twoPi - juce::MathConstants<float>::halfPi;
        const float inner = r - 6.0f - (i % 6 == 0 ? 9.0f : 5.0f);
        const float outer = r - 6.0f;
        g.setColour ((float) i / 72.0f < level ? lit : unlit);
        g.drawLine (cx + std::cos (angle) * inner, cy + std::sin (angle) * inner, cx + std::cos (angle) * outer,
                    cy + std::sin (angle) * outer, 1.5f);
    }
}
