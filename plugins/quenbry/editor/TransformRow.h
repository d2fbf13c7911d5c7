#pragma once

#include "plugins/quenbry/editor/ParameterControls.h"
#include "plugins/quenbry/editor/PlainButtons.h"
#include "plugins/quenbry/editor/ValueSlider.h"

#include <utility>
#include <vector>

class QuenbryProcessor;

namespace qnby::ui
{
// The colour of a transformation (shuffle, reverse, pitch, stretch, shape), wherever it is shown;
// any other index is the look's ink.
juce::Colour rowColour (int row);

// One transformation: colour bar and title, mute and solo, its weight and its variant chips.
// Dimmed while it takes no part in the replies. Message thread.
class TransformRow : public juce::Component
{
public:
    struct ChipEntry
    {
        juce::String parameterId, label;
    };

    TransformRow (QuenbryProcessor& processor, int row, const juce::String& title, const juce::String& subtitle,
                  const juce::String& weightParameterId, const juce::String& caption, const std::vector<ChipEntry>& chips);

    // From the editor's timer: follows mutes and solos, also those made elsewhere.
    void refresh();

    bool plays() const { return playing; }
    MiniToggle& getMuteToggle() { return muteToggle; }
    MiniToggle& getSoloToggle() { return soloToggle; }
    ValueSlider& getWeightSlider() { return weightSlider; }
    int getNumChips() const { return (int) chips.size(); }
    ParamChip& getChip (int index) { return *chips[(size_t) index]; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    QuenbryProcessor& processor;
    int row;
    juce::String title, subtitle, caption;
    juce::Colour colour;
    std::shared_ptr<theme::Fonts> fonts = theme::getSharedFonts();
    MiniToggle muteToggle, soloToggle;
    ValueSlider weightSlider;
    std::vector<std::unique_ptr<ParamChip>> chips;
    bool playing = true;
};
} // namespace qnby::ui
