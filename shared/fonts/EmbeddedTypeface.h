#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace tolvane::fonts
{
// A character the embedded font lacks but the product draws itself (an arrow in the face's
// proportions, say). The outline is in the typeface's own units: height 1, baseline at y 0,
// ascent upwards as negative y. Returns false when it does not draw that character.
using OwnGlyph = std::function<bool (juce::juce_wchar character, juce::Path& outline, float& advance)>;

// A typeface made from font-file bytes held in memory (a copy is kept). Characters the font's
// own character map holds are drawn from the font itself; the others come from `ownGlyph` when
// given, else from the system's default sans-serif face, scaled so its capital H stands as tall
// as the font's. Null when the bytes are no font.
juce::Typeface::Ptr loadTypeface (const void* data, size_t size, OwnGlyph ownGlyph = {});

// The arrows "→", "←" and "↔" drawn in the proportions of the face in these bytes, for a face
// whose file has none: the shaft at the height and thickness of its hyphen, as wide as its
// capital H ("↔" a third wider, with a head at each end).
OwnGlyph drawnArrows (const void* fontData, size_t size);

// "∞" drawn in the proportions of the face in these bytes, for a face whose file has none: two
// loops side by side at the height of its hyphen, as thick as the hyphen, in the advance of its H.
OwnGlyph drawnInfinity (const void* fontData, size_t size);

// The outline (in the typeface's height-1 units) and advance of one character as the typeface
// draws it; false when it gives no glyph.
bool glyphOutline (juce::Typeface& typeface, juce::juce_wchar character, juce::Path& outline, float& advance);

// A font on a typeface that may be null: JUCE 7's Font (Typeface::Ptr) dereferences it, so a
// missing face must give the default font instead of a crash.
juce::Font fontFor (const juce::Typeface::Ptr& typeface, float height);

// True when the typeface is one loadTypeface made and draws the character from its own file or
// its own glyphs, not from the system's face.
bool drawsItself (juce::Typeface& typeface, juce::juce_wchar character);
} // namespace tolvane::fonts
