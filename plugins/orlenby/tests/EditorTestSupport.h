#pragma once

#include "plugins/orlenby/editor/OrlenbyEditor.h"
#include "shared/testing/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace orlenbytest
{
// True when two colours differ by at most `tolerance` in every channel.
inline bool near (juce::Colour a, juce::Colour b, int tolerance = 12)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

inline ::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance = 12)
{
    const auto actual = image.getPixelAt (x, y);
    if (near (actual, expected, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << actual.toDisplayString (true)
                                         << ", expected " << expected.toDisplayString (true);
}

// Counts the pixels of a rectangle near a colour.
inline int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 20)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (near (image.getPixelAt (x, y), colour, tolerance))
                ++n;
    return n;
}

// A processor and, on demand, its editor; the GUI comes up first.
struct EditorFixture : ::testing::Test, tolvane::testing::GuiFirst
{
    ~EditorFixture() override
    {
        editor.reset();
    }

    OrlenbyEditor& open()
    {
        editor = std::make_unique<OrlenbyEditor> (processor);
        return *editor;
    }

    void setPlain (const char* id, float value)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    float plain (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }

    orlenby::ui::Knob& knob (const juce::String& parameter)
    {
        for (int i = 0; i < 7; ++i)
            if (parameter == OrlenbyEditor::knobSpecs[i].parameter)
                return *editor->knobs[i];
        return *editor->outputKnob;
    }

    juce::Image surfaceImage() { return tolvane::testing::snapshotOf (editor->surface); }

    OrlenbyProcessor processor;
    std::unique_ptr<OrlenbyEditor> editor;
};
} // namespace orlenbytest
