#pragma once

#include "shared/testing/GuiTestSupport.h"

// The editor tests' names for the shared GUI test support.
namespace gatterytest
{
using tolvane::testing::ensureGui;
using tolvane::testing::GuiFirst;
using tolvane::testing::pump;

inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, int clicks = 1,
                                 juce::ModifierKeys modifiers = {})
{
    return tolvane::testing::mouseAt (component, position, clicks, modifiers);
}
} // namespace gatterytest
