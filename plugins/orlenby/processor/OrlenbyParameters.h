#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// The ten parameters that make a sound, in the order every list, file and state text follows.
// The eleventh, "output", is never part of a sound.
inline constexpr std::array<const char*, 10> soundParameterIds { "tone",  "drive", "comp",     "chorus",   "double",
                                                                 "slap",  "space", "comp_mix", "echo_mix", "space_mix" };

// Plain values of the ten sound parameters, in the order above.
using SoundValues = std::array<float, 10>;

// Tone -50 to 50, the six amounts 0 to 100, the three mixes 0 to 100 (default 100), output
// -18 to 18 dB; in host order.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

std::unique_ptr<juce::AudioParameterFloat> makeEffectParameter (const juce::String& id, const juce::String& name);
std::unique_ptr<juce::AudioParameterFloat> makeMixParameter (const juce::String& id, const juce::String& name);

// Value texts, any thread.
juce::String toneToText (float value);
juce::String amountToText (float value);
juce::String mixToText (float value);
juce::String outputToText (float value);

// "off" in any case, after trimming, is 0; otherwise the leading number (0 when none, or when
// it is not finite).
float amountFromText (const juce::String& text);
float leadingNumber (const juce::String& text);
