#pragma once

#include "Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>

namespace krvn::ui
{
// A choice parameter as a row of keys, or as one segmented track (module kinds and the morph
// switches). Options that start with "@" are drawn as glyphs.
class Switch : public juce::Component, private juce::AudioProcessorParameter::Listener, private juce::AsyncUpdater
{
public:
    Switch (const theme::Riso* riso, juce::RangedAudioParameter& parameter, const juce::StringArray& options);
    ~Switch() override;

    int moduleIndex = -1;
    bool segmented = false;
    std::function<int()> shownIndex;
    std::function<float()> weight;

    static int optionWeight (const juce::String& option);
    bool isSegmented() const { return moduleIndex >= 0 || segmented; }
    juce::Rectangle<float> getCellBounds (int index) const;
    int indexAt (float x) const;
    int currentIndex() const;
    int getShownIndex() const;
    const juce::StringArray& getOptions() const { return options; }

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    // The unselected cell of an idle segmented track, and the knob cap of an idle module.
    static constexpr juce::uint32 idleGrey = 0xff9ba297;

private:
    void parameterValueChanged (int, float) override { triggerAsyncUpdate(); }
    void parameterGestureChanged (int, bool) override {}
    void handleAsyncUpdate() override { repaint(); }

    int hoverIndex = -1;
    const theme::Riso* riso;
    juce::RangedAudioParameter& parameter;
    const juce::StringArray options;
};

// The kind parameter of each module and its glyphs in choice order.
struct KindGlyphs
{
    const char* parameterId;
    juce::StringArray glyphs;
};

const std::array<KindGlyphs, 8>& getKindGlyphs();

// One glyph, centred in the cell, in the current colour; an unknown identifier draws nothing.
void drawGlyph (juce::Graphics& g, const juce::String& identifier, juce::Rectangle<float> cell);
} // namespace krvn::ui
