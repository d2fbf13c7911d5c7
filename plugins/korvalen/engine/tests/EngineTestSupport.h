#pragma once

#include "plugins/korvalen/engine/SoundSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace krvn::testing
{

inline void switchAllModulesOff (krvn::SoundSettings& sound)
{
    for (int m = 0; m < 8; ++m)
        sound.moduleOn (m) = false;
}

// A block of two channels with one sample set.
inline juce::AudioBuffer<float> impulseBlock (int length, int position, float value)
{
    juce::AudioBuffer<float> buffer (2, length);
    buffer.clear();
    buffer.setSample (0, position, value);
    buffer.setSample (1, position, value);
    return buffer;
}

} // namespace krvn::testing
