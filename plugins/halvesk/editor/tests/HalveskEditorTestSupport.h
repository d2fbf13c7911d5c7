#pragma once

#include "plugins/halvesk/editor/HalveskEditor.h"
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
        editor.reset();
        tolvane::platform::setFileOpenerForTesting (nullptr);
        tolvane::platform::setChooserLauncherForTesting (nullptr);
    }

    static juce::File presetFolder() { return getUserPresetFolder (HalveskProcessor::product()); }

    HalveskEditor& open()
    {
        editor = std::make_unique<HalveskEditor> (processor);
        return *editor;
    }

    void writeSettings (const juce::var& scale)
    {
        auto settings = openSettingsFile ("Halvesk");
        settings->setValue ("windowSize", scale);
        ASSERT_TRUE (settings->saveIfNeeded());
    }

    // What the box shows: the selected item's text, or the text for nothing selected.
    juce::String shown() const
    {
        return editor->presetBox.getSelectedId() == 0 ? editor->presetBox.getTextWhenNothingSelected() : editor->presetBox.getText();
    }

    juce::String menuText() const
    {
        juce::StringArray lines;
        for (juce::PopupMenu::MenuItemIterator it (*editor->presetBox.getRootMenu(), true); it.next();)
        {
            const auto& item = it.getItem();
            lines.add (item.isSeparator ? juce::String ("---")
                                        : (item.isSectionHeader ? "# " : "") + item.text
                                              + (item.itemID != 0 ? " =" + juce::String (item.itemID) : juce::String())
                                              + (item.isEnabled || item.isSectionHeader ? "" : " (off)"));
        }
        return lines.joinIntoString ("\n");
    }

    float plain (const juce::String& id) const
    {
        auto* parameter = processor.parameters.getParameter (id);
        return parameter->convertFrom0to1 (parameter->getValue());
    }

    HalveskProcessor processor;
    std::unique_ptr<HalveskEditor> editor;
};

} // namespace halvesktest
