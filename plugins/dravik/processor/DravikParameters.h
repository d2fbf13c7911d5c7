#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace dravik
{
// The 31 parameter IDs in the order the layout declares them. Stored in host state and preset
// files: they never change.
inline constexpr std::array<const char*, 31> parameterIds {
    "str_violin", "str_viola", "str_cello", "str_bass", "str_attack", "str_release",
    "syn_level", "syn_foot", "syn_hollow", "syn_cutoff", "syn_reso", "syn_env",
    "syn_lfo_rate", "syn_lfo_depth", "syn_a", "syn_d", "syn_s", "syn_r",
    "syn_trigger", "syn_mode", "syn_chorus", "bass_level", "bass_staccato",
    "kb_split", "kb_range", "kb_transpose", "m_tune", "m_volume",
    "pan_strings", "pan_synth", "pan_bass"
};

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// Value texts. Rounding to an integer sends ties to the even neighbour.
juce::String percentText (float value);
juce::String timeText (float seconds);
juce::String lfoRateText (float hz);
juce::String splitPointText (int key);
juce::String transposeText (int semitones);
juce::String tuneText (float cents);
juce::String volumeText (float decibels);
juce::String panText (float pan);

// Typed values back: a number with an optional unit ("200 ms", "1.2 s", "L40", "C#3").
float timeFromText (const juce::String& text);
float panFromText (const juce::String& text);
int keyFromText (const juce::String& text);
} // namespace dravik
