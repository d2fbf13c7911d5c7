#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace krvn::presets
{

// The twelve parameters that belong to the whole plug-in, never to a sound.
bool isNonSoundParameter (const juce::String& id);

// The root tag of every sound text and preset file.
inline const char* const presetRootTag = "KorvalenPreset";
inline const char* const presetVersion = "1.0.0";
inline const char* const presetExtension = ".krvnpreset";

// A sound element from the live parameters: 37 PARAM children in parameter order.
std::unique_ptr<juce::XmlElement> createSoundPresetXml (juce::AudioProcessorValueTreeState& parameters,
                                                        const juce::String& name);

// A sound element from a value set: its sound entries in set order.
std::unique_ptr<juce::XmlElement> createSoundPresetElement (const juce::NamedValueSet& values, const juce::String& name);

// Single-line text, no declaration: the form for clipboard and "abOther".
juce::String createSoundPresetText (const juce::NamedValueSet& values, const juce::String& name);
juce::String toSingleLineText (const juce::XmlElement& element);

// The PARAM children of an element as a value set; a later PARAM with the same ID replaces the earlier.
juce::NamedValueSet readSoundValues (const juce::XmlElement& element);

// The element when the text parses and its root is "KorvalenPreset", else nullptr.
std::unique_ptr<juce::XmlElement> parseSoundText (const juce::String& text);

// "id=value" with four decimals per PARAM, sorted and joined with ";"; empty for non-XML or no PARAM.
juce::String canonicalSoundText (const juce::String& text);

// Plain value of a parameter as the preset code reads it: the normalised value clamped to 0..1,
// converted and snapped to the range.
float getPlainValue (const juce::RangedAudioParameter& parameter);
float toNormalisedSnapped (const juce::RangedAudioParameter& parameter, float plainValue);

} // namespace krvn::presets
