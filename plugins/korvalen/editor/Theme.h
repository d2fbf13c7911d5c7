#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace krvn::theme
{
// The editor's three Jost weights, made once from the embedded fonts and shared by every open
// editor of the loaded module (getSharedRiso). A member is null only when its resource is missing
// or is no font; `font` then falls back to JUCE's default face.
struct Riso
{
    Riso();
    // These faces instead (a test draws with another pair beside the editor's).
    Riso (juce::Typeface::Ptr bookFace, juce::Typeface::Ptr mediumFace, juce::Typeface::Ptr semiFace);

    const juce::Typeface::Ptr book, medium, semi;

    JUCE_DECLARE_NON_COPYABLE (Riso)
};

// The module's one Riso while any editor holds it; a new one after the last holder let go.
std::shared_ptr<Riso> getSharedRiso();

// A typeface from embedded font bytes; the arrows Jost lacks are drawn in its own proportions,
// other characters it lacks (other scripts) come from the system sans. Null for bytes that are no font.
juce::Typeface::Ptr loadTypeface (const void* data, size_t size);

// The typeface of a named embedded resource ("Jost400Book_ttf"), null when there is none.
juce::Typeface::Ptr loadResourceTypeface (const char* resourceName);

// Every size in the editor is a point height; kerning is extra space as a fraction of the height.
juce::Font font (const juce::Typeface::Ptr& typeface, float pointHeight, float kerning = 0.0f);

constexpr juce::uint32 paper = 0xfff6f7f1;
constexpr juce::uint32 paperWarm = 0xfff3eedf;
constexpr juce::uint32 cream = 0xffe9e2cd;
constexpr juce::uint32 mist = 0xffcfd4c8;
constexpr juce::uint32 fog = 0xffc4cabd;
constexpr juce::uint32 ash = 0xffb3bab0;
constexpr juce::uint32 rule = 0xffa4ab9f;
constexpr juce::uint32 stone = 0xff9aa297;
constexpr juce::uint32 moss = 0xff8d958b;
constexpr juce::uint32 sage = 0xff8b958c;
constexpr juce::uint32 slate = 0xff6f7d74;
constexpr juce::uint32 pewter = 0xff6d776f;
constexpr juce::uint32 inkSoft = 0xff626b64;
constexpr juce::uint32 graphite = 0xff3f4842;
constexpr juce::uint32 wellEdge = 0xff2c342f;
constexpr juce::uint32 wellLine = 0xff2a322d;
constexpr juce::uint32 wellGrid = 0xff29302c;
constexpr juce::uint32 ink = 0xff1a1f1c;
constexpr juce::uint32 slab = 0xff17191a;
constexpr juce::uint32 well = 0xff151917;
constexpr juce::uint32 red = 0xffc4472f;
constexpr juce::uint32 amber = 0xffd9a441;
constexpr juce::uint32 orange = 0xffe2603f;

// A palette colour with its alpha byte replaced.
inline juce::Colour withAlpha (juce::uint32 argb, juce::uint8 alpha)
{
    return juce::Colour ((argb & 0x00ffffffu) | (juce::uint32 (alpha) << 24));
}

inline juce::Colour colour (juce::uint32 argb) { return juce::Colour (argb); }

// The face of every key-like control: a dark face when pressed, else paper on a soft shadow.
void drawKey (juce::Graphics& g, juce::Rectangle<float> area, bool pressed, bool highlighted, float corner);

// The dark well behind meters and analysers, with a light lip one pixel below.
void drawWell (juce::Graphics& g, juce::Rectangle<float> area, float corner);

// One line in the current font. Letter-spacing leaves a trailing gap after the last glyph; the
// area moves so that centred and right-aligned text still sits where the eye expects.
void drawTrackedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                      juce::Justification justification);

// A smooth open curve through the points (cubic segments with tangents from the neighbours).
juce::Path makeSmoothPath (const std::vector<juce::Point<float>>& points);
} // namespace krvn::theme

namespace krvn::ui
{
// The accent of a module by its number (taken modulo 8).
juce::Colour moduleColour (int moduleNumber);

// A rectangle from its left, top, width and height: the layout's figures as they are given.
inline juce::Rectangle<float> box (float x, float y, float w, float h) { return { x, y, w, h }; }

// A stroke with rounded joints and ends.
inline juce::PathStrokeType roundStroke (float width)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}

// The minus sign (U+2212) negative values are written with, as wide as the plus.
inline const juce::String minusSign = juce::String::charToString ((juce::juce_wchar) 0x2212);
} // namespace krvn::ui
