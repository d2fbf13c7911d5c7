#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The Cresswin palette, its typefaces and the drawing helpers every part of the editor shares.
// Message thread.
namespace ui
{
namespace colours
{
constexpr juce::uint32 background = 0xff2b2824;
constexpr juce::uint32 headerBand = 0xff26231f;
constexpr juce::uint32 headerRule = 0xff161412;
constexpr juce::uint32 ink = 0xff2b2621;
constexpr juce::uint32 cream = 0xfff3ecdb;
constexpr juce::uint32 paper = 0xffe8dfc8;
constexpr juce::uint32 displayBody = 0xffd6cbb0;
constexpr juce::uint32 rule = 0xffc9bd9f;
constexpr juce::uint32 ruleHover = 0xffb9ad92;
constexpr juce::uint32 tagline = 0xffa59c8c;
constexpr juce::uint32 caption = 0xff8b8172;
constexpr juce::uint32 lampOff = 0xff8f877a;
constexpr juce::uint32 muted = 0xff6b6156;
constexpr juce::uint32 outlineDark = 0xff5a5148;
constexpr juce::uint32 panelHeader = 0xff4a433b;
constexpr juce::uint32 buttonFill = 0xff3a352f;
constexpr juce::uint32 presetBoxFill = 0xff1f1c19;
constexpr juce::uint32 spaceAccent = 0xffb5652a;
constexpr juce::uint32 timeAccent = 0xff2f6e6a;
constexpr juce::uint32 loopAccent = 0xff8a7a3a;
constexpr juce::uint32 lampRed = 0xffd64a2a;
constexpr juce::uint32 shadow = 0xff000000;
} // namespace colours

inline juce::Colour colour (juce::uint32 argb) { return juce::Colour (argb); }

// Each channel c becomes 255 - (255 - c) * k (lighten) or c * k (darken); alpha stays.
juce::Colour lighten (juce::Colour c, float k);
juce::Colour darken (juce::Colour c, float k);

// The two embedded faces, made on first use and kept for the module's lifetime.
juce::Typeface::Ptr regularTypeface();
juce::Typeface::Ptr boldTypeface();

// A font of the embedded faces; height in pixels.
juce::Font makeFont (float height, bool bold);
juce::Font makeFont (float height, bool bold, float extraKerning);

void fillAndOutline (juce::Graphics& g, juce::Rectangle<float> area, float radius, juce::Colour fill, juce::Colour outline,
                     float thickness);

// A light panel with a coloured header strip; returns the area below the strip.
juce::Rectangle<float> drawPanel (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour headerColour,
                                  const juce::String& title, const juce::String& subtitle);

// A section card of the bottom row; lamp < 0 draws no lamp.
void drawSection (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title, juce::Colour accent, float lamp);
} // namespace ui
