#pragma once

#include "plugins/wendrick/editor/TapeEditor.h"
#include "shared/decks/Knob.h"

#include <functional>
#include <initializer_list>
#include <memory>

// Checks both tape editors' tests run the same way, each with its own numbers.
namespace tapeeditortest
{
// The house colours the tape windows are meant to show, written down apart from the code that draws them.
namespace colours
{
inline const juce::Colour copper { 0xffb5652a };
inline const juce::Colour teal { 0xff2f6e6a };
inline const juce::Colour olive { 0xff8a7a3a };
inline const juce::Colour paper { 0xfff3ecdb };
inline const juce::Colour headerBand { 0xff26231f };
inline const juce::Colour card { 0xffe8dfc8 };
inline const juce::Colour ink { 0xff2b2621 };
} // namespace colours

using EditorMaker = std::function<std::unique_ptr<TapeEditor>()>;

// What the preset box shows: the selected item's text, or the text for nothing selected.
juce::String shownPreset (const TapeEditor& editor);

// The preset menu a line an item: "# " before headings, " =id" after items, " (off)" for disabled ones.
juce::String presetMenuText (TapeEditor& editor);

struct WindowCase
{
    const char* name;
    juce::var stored; // void: no settings file
    int width, height;
};

// Opens a window for each stored "windowSize" and checks its size; the surface always keeps the design size.
void expectWindowSizes (const juce::String& productName, juce::Point<int> designSize, const EditorMaker& open,
                        std::initializer_list<WindowCase> cases);

// Choosing a size from the settings menu resizes the window and scales the surface, stores the scale, relays
// out without resizing when chosen again, and the next window opens at that size.
void expectChosenSizeIsKept (const juce::String& productName, const EditorMaker& open, int sizeItem, float scale,
                             juce::Point<int> windowSize);

struct BoundsCase
{
    const char* name;
    const juce::Component* component;
    juce::Rectangle<int> expected;
};

// Each component where it should be.
void expectBounds (std::initializer_list<BoundsCase> cases);

// The manual goes to `exportFile` in a folder only this user can write, once, and opens from there; an
// identical copy is not rewritten, a planted one of the same size is replaced before it opens.
void expectManualWrittenOnceAndOpened (const EditorMaker& open, const juce::File& exportFile, const void* pdf, int size);

// Without embedded bytes the window says so and opens nothing.
void expectMissingManualIsReported (const EditorMaker& open);

// With 2003 preset files in the folder, the 2002nd is loaded from its menu item, not taken for an action.
void expectManyUserPresetsStayPresets (TapeProcessor& processor, const EditorMaker& open);

struct ColourAt
{
    const char* name;
    int x, y;
    juce::Colour colour;
};

// Each named pixel within a small distance of its colour.
void expectColours (const juce::Image& image, std::initializer_list<ColourAt> points);

// The title's capitals in `paper`: 19 px tall from x 22, standing on y 35, ending near `expectedRight`.
void expectTitleInk (const juce::Image& window, int expectedRight);

// A rotary knob's arc at `position` (0..1) of its 288 degree sweep from 216 degrees, on a radius of 0.9 x
// (half the dial's smaller side - 2): reaching its value in `colour` and stopping there. `dial` is where the
// knob's dial (its slider less the 18 px value box) lies in the image.
void expectArcEnd (const juce::Image& image, juce::Rectangle<float> dial, float position, juce::Colour colour);

// Arrow keys pressed on the window while the preset box has the keyboard focus: each loads the neighbouring
// program as a choice from the menu would, and the box shows what plays. Past the last program the next item
// that can be chosen is "Save preset...": its dialog opens and the box keeps showing the sound. A selection
// changed any other way goes straight back.
void expectArrowKeysActOnTheFocusedBox (TapeProcessor& processor, const EditorMaker& open);

// A delete confirmed while the preset cannot be deleted (its file has become a folder) says so, and the sound
// and its name stay.
void expectFailedDeleteIsSaid (TapeProcessor& processor, const EditorMaker& open);

// A preset file cut short at any length, chosen from the menu or reached by the next button, never
// loads, never changes the sound and is said to be one that could not be loaded, in the window.
void expectCutPresetsAreRefusedAndSaid (TapeProcessor& processor, const EditorMaker& open);

struct NamedKnob
{
    const char* name;
    const Knob* knob;
};

// The value under each knob, in the window's snapshot at 100 %: its box is the knob's bottom 18 px, at most
// 72 px wide and centred, on a card. The text is ink on the card, the box has no outline and no fill of its own.
void expectValueBoxesInInk (const juce::Image& window, TapeEditor& editor, std::initializer_list<NamedKnob> knobs);

// The same on the easy page the window opens with, then on the pro page once the processor switches to it.
void expectValueBoxesInInkOnBothPages (TapeProcessor& processor, TapeEditor& editor, std::initializer_list<NamedKnob> easyKnobs,
                                       std::initializer_list<NamedKnob> proKnobs);
} // namespace tapeeditortest
