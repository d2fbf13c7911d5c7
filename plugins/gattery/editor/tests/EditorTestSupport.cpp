/*
 * Keeps one JUCE GUI session alive for the test program, and lets tests run the message loop and
 * make mouse events. ensureGui starts the session on its first call, and a GoogleTest environment
 * ends it after the last test.
 */
#include "plugins/gattery/editor/tests/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

#include <X11/Xlib.h>

namespace gatterytest
{
namespace
{
std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;

struct GuiEnvironment : ::testing::Environment
{
    void TearDown() override { gui.reset(); }
};

// Registered during static initialisation, before any test runs. GoogleTest owns and deletes the
// environment.
const bool environmentAdded = (::testing::AddGlobalTestEnvironment (new GuiEnvironment), true);
} // namespace

void ensureGui()
{
    if (gui == nullptr)
    {
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        // Without a window manager some atoms that windows and dialogs ask for do not exist.
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    }
}

void pump (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, int clicks, juce::ModifierKeys modifiers)
{
    // One time and one position serve for both the press and the event, so it reads as a click
    // without a drag.
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, clicks, false };
}
} // namespace gatterytest
