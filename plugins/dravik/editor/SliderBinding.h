#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace dravik::ui
{
// Binds a slider to a parameter (null: left unbound) and makes a double-click, or an Alt-click,
// return it to the parameter's default as a legal value of its range.
std::unique_ptr<juce::SliderParameterAttachment> bindSlider (juce::Slider& slider, juce::RangedAudioParameter* parameter,
                                                             juce::UndoManager* undoManager);
} // namespace dravik::ui
