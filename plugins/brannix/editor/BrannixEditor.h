#pragma once

#include "plugins/brannix/editor/BrannixEye.h"
#include "plugins/brannix/editor/BrannixThemes.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class BrannixProcessor;

// The fixed 520 x 640 window: the look's title, the mirror view, the subtitle and the version.
// The look lives in the processor; the mirror view tells the window when it changed. Message
// thread only.
class BrannixEditor : public juce::AudioProcessorEditor
{
public:
    explicit BrannixEditor (BrannixProcessor& processor);
    ~BrannixEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Takes over a changed look (menu colours and fonts), then repaints.
    void applyLook();

    BrannixEye& getEye() noexcept { return eye; }
    brnx::theme::MenuLook& getMenuLook() noexcept { return windowLook.menus(); }
    const brnx::theme::Look& currentLook() const { return windowLook.current(); }

private:
    BrannixProcessor& brannixProcessor;
    tolvane::mirror::WindowLook windowLook; // the shared set and the menu look-and-feel
    BrannixEye eye;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrannixEditor)
};
