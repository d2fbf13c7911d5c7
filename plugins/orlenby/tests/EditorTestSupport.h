/*
 * Gives each editor test its own processor, an editor built on request, and helpers that write and
 * read parameters in plain units, find a knob by parameter id and draw the surface. A test calls
 * open() before knob() or surfaceImage(), since both go through the editor pointer.
 */
#pragma once

#include "plugins/orlenby/editor/OrlenbyEditor.h"
#include "plugins/orlenby/tests/PixelChecks.h"
#include "shared/testing/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace orlenbytest
{
// A processor and, on demand, its editor; the GUI comes up first.
struct EditorFixture : ::testing::Test, tolvane::testing::GuiFirst
{
    ~EditorFixture() override
    {
        // The editor refers to the processor, so it goes first.
        editor.reset();
    }

    OrlenbyEditor& open()
    {
        // A second call builds the new editor before the old one is destroyed, which ends
        // references to the old one.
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
            if (parameter == OrlenbyEditor::stageKnobs[i].parameter)
                return *editor->knobs[i];
        return *editor->outputKnob;
    }

    juce::Image surfaceImage() { return tolvane::testing::snapshotOf (editor->surface); }

    OrlenbyProcessor processor;
    std::unique_ptr<OrlenbyEditor> editor;
};
} // namespace orlenbytest
