#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The design-size drawing surface of an editor: it carries the window scale as its transform, and popup menus of
// the controls inside it open as its children so that they scale with it.
class Surface : public juce::Component
{
public:
    void paint (juce::Graphics& g) override;

    // Where a popup menu opened with these options belongs: the options' parent when set, else the nearest
    // Surface above the target, else the target's top-level component; null without a target.
    static juce::Component* findMenuParent (const juce::PopupMenu::Options& options);

    std::function<void (juce::Graphics&)> painter;
};
