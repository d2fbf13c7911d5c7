#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <memory>

namespace qnby::theme
{
// The nine colours of one look: 0 "Ink", 1 "Glass", 2 "Signal".
struct Palette
{
    juce::uint32 background, panel, line, rule, ink, softInk, faintInk, well, track;

    juce::Colour operator[] (int entry) const;
};

constexpr int numLooks = 3;

// The angle of half a turn, for the round views' arcs.
constexpr float pi = juce::MathConstants<float>::pi;

// The look's colours; a look outside 0 .. 2 (a damaged state, say) draws as the nearest one.
const Palette& palette (int look);

// The look the drawing code uses now. Message thread; changed only by useLookOf.
extern std::atomic<int> currentLook;

// The colour of the current look, by entry.
juce::Colour colour (int entry);

// Makes the look of the nearest component carrying "qnbyLook" (the component itself first)
// current, so every window draws in its own look. Without one the current look stays.
void useLookOf (const juce::Component* component);

// Font files embedded in the module, by the names the editor asks for; null and 0 for any other.
const char* getNamedResource (const char* name, int& size);

juce::Typeface::Ptr loadTypeface (const void* data, size_t size);
juce::Font makeFont (const juce::Typeface::Ptr& typeface, float height, float kerning = 0.0f);

// The nine theme fonts: 0-4 display italic, 5 and 7 mono, 6 mono semibold, 8 sans.
class Fonts
{
public:
    static constexpr int numFonts = 9;

    Fonts();

    const juce::Font& operator[] (int index) const { return fonts[(size_t) juce::jlimit (0, numFonts - 1, index)]; }
    juce::Font withHeight (int index, float height) const { return (*this)[index].withHeight (height); }

private:
    std::array<juce::Font, numFonts> fonts;
};

// One set per module while any window, look or tips bubble holds it. Message thread.
std::shared_ptr<Fonts> getSharedFonts();
} // namespace qnby::theme
