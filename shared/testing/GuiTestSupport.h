#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tolvane::testing
{
// JUCE's GUI side for the whole test program, started once and ended by the test environment's
// tear-down (before static objects go). X errors about atoms a missing window manager would own
// are ignored, so windows and dialogs open under a bare Xvfb.
void ensureGui();

// A fixture base that brings the GUI up before any member of the fixture is built.
struct GuiFirst
{
    GuiFirst() { ensureGui(); }
};

// Runs the message loop for a while, so timers, async updates and menus get their turn.
void pump (int milliseconds = 20);

// Runs the message loop until `condition` holds or `timeoutMilliseconds` have passed, and says
// whether it held. For what reaches a window in its own time (a timer's tick, an async update):
// on a busy machine a fixed short wait ends before it arrives now and then.
bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 5000);

// A mouse event at a position in the component's own coordinates; the press was at downPosition, and the
// mouse counts as dragged when the two differ.
juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, juce::Point<float> downPosition,
                          juce::ModifierKeys modifiers = {}, int clicks = 1);

// The same with the press where the event is.
juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, int clicks = 1,
                          juce::ModifierKeys modifiers = {});

// The keys for the component's window, as a user's click on it gives them: the display's focus, which
// the window then hands to the component that had it last or to its first control. Nothing happens
// when the window has them already; false when it could not get them.
bool giveWindowTheKeys (juce::Component& onWindow);

// A card over a window, shown while the window was not on the screen, so that its own grab of the keys
// went nowhere: the window is put on the screen and given the keys, and a control beneath the card
// takes them, as the window hands them to the control it had before or to its first. True when the
// card (or its name field) has them back once the focus listeners have heard of it.
bool cardTakesTheKeysBack (juce::Component& window, juce::Component& beneath, juce::Component& card);

// The window over every other on the display, as a window manager stacks the one a user clicks (the
// library's own call asks a window manager, and without one nothing happens).
void raiseOverOthers (juce::Component& window);

// A key pressed on the keyboard: the window's peer hands it to the component with the keyboard focus, and on
// up through its parents, as it does with a key from the system. False when no one used it or the component
// is on no window.
bool pressKey (juce::Component& onWindow, const juce::KeyPress& key);

// What the component draws, at its own size (scale 1), for pixel checks.
juce::Image snapshotOf (juce::Component& component);

// Whether two pictures have the same size and the very same pixels.
bool samePixels (const juce::Image& a, const juce::Image& b);

// The sum of the red, green and blue differences: 0 for the same colour, 765 for black against white.
int colourDistance (juce::Colour a, juce::Colour b);

// The smallest rectangle holding every pixel of `area` within `tolerance` of `colour` (empty when none).
juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance);

// How many pixels of `area` are within `tolerance` of `colour`.
int countPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance);

// The largest difference in any one of red, green and blue from `colour`, over the pixels whose
// centres lie between `inner` and `outer` from `centre` (a ring of a round view).
int furthestChannelInRing (const juce::Image& image, juce::Point<float> centre, float inner, float outer, juce::Colour colour);
} // namespace tolvane::testing
