#pragma once

#include "plugins/quenbry/editor/Theme.h"

#include <functional>

namespace qnby::ui
{
// A tiny toggle that acts on a left press; its state lives wherever isOn looks.
class MiniToggle : public juce::Component
{
public:
    MiniToggle (const juce::String& text, std::function<bool()> isOn, std::function<void()> onClick);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;

private:
    juce::String text;
    std::function<bool()> isOn;
    std::function<void()> onClick;
    std::shared_ptr<theme::Fonts> fonts = theme::getSharedFonts();
};

// A framed button that acts on a left release inside it; "<" and ">" draw as chevrons.
class FrameButton : public juce::Component
{
public:
    FrameButton (const juce::String& text, std::function<void()> onClick);

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    juce::String text;
    std::function<void()> onClick;
    std::shared_ptr<theme::Fonts> fonts = theme::getSharedFonts();
};
} // namespace qnby::ui
