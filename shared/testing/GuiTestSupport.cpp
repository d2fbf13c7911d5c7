#include "shared/testing/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

#include <X11/Xlib.h>

namespace tolvane::testing
{
namespace
{
std::unique_ptr<juce::ScopedJuceInitialiser_GUI>& gui()
{
    static std::unique_ptr<juce::ScopedJuceInitialiser_GUI> instance;
    return instance;
}

struct GuiEnvironment : ::testing::Environment
{
    void TearDown() override { gui().reset(); }
};

bool environmentAdded = false;
} // namespace

void ensureGui()
{
    if (gui() != nullptr)
        return;

    if (! environmentAdded)
    {
        environmentAdded = true;
        ::testing::AddGlobalTestEnvironment (new GuiEnvironment());
    }

    gui() = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
}

void pump (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, juce::Point<float> downPosition,
                          juce::ModifierKeys modifiers, int clicks)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &component, &component, now, downPosition, now, clicks, position != downPosition };
}

juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, int clicks, juce::ModifierKeys modifiers)
{
    return mouseAt (component, position, position, modifiers, clicks);
}

juce::Image snapshotOf (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}
} // namespace tolvane::testing
