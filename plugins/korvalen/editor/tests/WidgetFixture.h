/*
 * Gives widget tests a live processor with the shared fonts, short access to parameters by id, and
 * a listener that counts what a parameter reports. A test typically moves a control, then reads
 * the value back through the fixture or the counts through the log.
 */
#pragma once

#include "plugins/korvalen/editor/Theme.h"
#include "plugins/korvalen/processor/KorvalenProcessor.h"

#include "shared/testing/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace krvn::testing
{
// The time a display's update moves on by: one frame of the editor's 30 Hz timer.
constexpr float tick = 1.0f / 30.0f;

// What a host hears from one parameter: gestures and value changes.
struct ParameterLog : juce::AudioProcessorParameter::Listener
{
    // Registers itself here and leaves in the destructor, so the parameter must outlive the log.
    explicit ParameterLog (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~ParameterLog() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begun : ended); }

    // Compares counts only: it is also true when no gesture was made, and it does not check their
    // order.
    bool balanced() const { return begun == ended; }

    juce::AudioProcessorParameter& parameter;
    int begun = 0, ended = 0, changes = 0;
};

struct WidgetTest : tolvane::testing::GuiFirst, ::testing::Test
{
    KorvalenProcessor processor;
    std::shared_ptr<theme::Riso> riso = theme::getSharedRiso();

    // getParameter returns null for an unknown id and the result is dereferenced at once, so the
    // id must exist.
    juce::RangedAudioParameter& parameter (const char* id) { return *processor.parameters.getParameter (id); }
    float normalised (const char* id) { return parameter (id).getValue(); }
    void setNormalised (const char* id, float value) { parameter (id).setValueNotifyingHost (value); }
    float plain (const char* id) { return parameter (id).convertFrom0to1 (parameter (id).getValue()); }
};

inline juce::ModifierKeys rightButton() { return juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier); }
inline juce::ModifierKeys leftButton() { return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier); }

inline juce::uint32 argbAt (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getARGB(); }
} // namespace krvn::testing
