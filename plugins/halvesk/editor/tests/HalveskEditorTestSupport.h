/*
 * Gives each test a fresh Halvesk processor and a way to open its editor on demand, starting from
 * a deleted settings file and preset folder. A test changes the processor or the editor, then
 * reads back what the window shows or what the parameters hold.
 */
#pragma once

#include "plugins/halvesk/editor/HalveskEditor.h"
#include "plugins/wendrick/editor/tests/TapeEditorChecks.h"
#include "plugins/wendrick/processor/TapePresetFiles.h"
#include "shared/decks/SettingsFile.h"
#include "shared/platform/DefaultApplication.h"
#include "shared/platform/ManualExport.h"
#include "shared/testing/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace halvesktest
{
// A Halvesk processor and, once opened, its editor; no settings file and no presets to begin with.
struct EditorFixture : ::testing::Test
{
    EditorFixture()
    {
        tolvane::testing::ensureGui();
        getSettingsFile ("Halvesk").deleteFile();
        presetFolder().deleteRecursively();
    }

    ~EditorFixture() override
    {
        // The editor goes while the processor it was built on still exists.
        editor.reset();
        tolvane::platform::setFileOpenerForTesting (nullptr);
        tolvane::platform::setChooserLauncherForTesting (nullptr);
    }

    static juce::File presetFolder() { return getUserPresetFolder (HalveskProcessor::product()); }

    HalveskEditor& open()
    {
        // On a second call the new editor is built before the old one is destroyed.
        editor = std::make_unique<HalveskEditor> (processor);
        return *editor;
    }

    juce::String shown() const { return tapeeditortest::shownPreset (*editor); }
    juce::String menuText() const { return tapeeditortest::presetMenuText (*editor); }

    float plain (const juce::String& id) const
    {
        // getValue runs from 0 to 1, so the range turns it back: 0.4 of movement's 0 to 100 gives
        // 40.
        auto* parameter = processor.parameters.getParameter (id);
        return parameter->convertFrom0to1 (parameter->getValue());
    }

    HalveskProcessor processor;
    std::unique_ptr<HalveskEditor> editor;
};

} // namespace halvesktest
