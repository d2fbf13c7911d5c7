#pragma once

#include "shared/decks/IconButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orlenby::ui
{
// The preset field of the bar: "category · name", a dot while the sound differs from the
// preset, and an arrow for its menu.
class PresetNameButton : public juce::Button
{
public:
    static const juce::Colour modifiedDotColour;

    explicit PresetNameButton (const juce::String& buttonName);
    ~PresetNameButton() override;

    // Repaints only when something differs (texts compared exactly).
    void setPreset (const juce::String& newCategory, const juce::String& newName, bool isModified);

    const juce::String& getCategory() const noexcept { return category; }
    const juce::String& getPresetName() const noexcept { return name; }
    bool isModified() const noexcept { return modified; }

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    juce::String category;
    juce::String name;
    bool modified = false;
};

// The bar's square buttons in this editor's drawing: previous, next, save and settings.
class BarIconButton : public ::IconButton
{
public:
    enum Glyph
    {
        previousGlyph = 0,
        nextGlyph = 1,
        saveGlyph = 2,
        settingsGlyph = 3
    };

    using ::IconButton::IconButton;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
};
} // namespace orlenby::ui
