#pragma once

#include "Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace krvn::ui
{
// Keys never take focus from the host's window and show the pointing hand.
void makeKeyLike (juce::Component& key, const juce::String& title);

// The manual key.
class Help : public juce::Button
{
public:
    explicit Help (const theme::Riso* riso);
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    const theme::Riso* riso;
};

// A text key ("copy", "limit"), optionally with a lamp dot left of the label.
class SmallButton : public juce::Button
{
public:
    SmallButton (const theme::Riso* riso, const juce::String& label, bool upperCase);
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    std::function<float()> lamp;
    bool upperCase;

private:
    const theme::Riso* riso;
};

// Undo or redo, an arrow bent back on itself.
class UndoButton : public juce::Button
{
public:
    explicit UndoButton (const juce::String& name);
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    // The arrow in its 16 by 16 design box, mirrored for redo.
    static juce::Path makeArrow (bool redo);
    static constexpr juce::uint32 disabledColour = 0xffa9b0a5;

private:
    const juce::String kind;
};

// A padlock bound to a switch parameter: closed while the value is 0.5 or below.
class Lock : public juce::Button, private juce::AudioProcessorParameter::Listener, private juce::AsyncUpdater
{
public:
    explicit Lock (juce::RangedAudioParameter& parameter);
    ~Lock() override;

    void clicked() override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    void parameterValueChanged (int, float) override { triggerAsyncUpdate(); }
    void parameterGestureChanged (int, bool) override {}
    void handleAsyncUpdate() override { repaint(); }

    juce::RangedAudioParameter& parameter;
};
} // namespace krvn::ui
