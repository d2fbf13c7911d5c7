#pragma once

#include "plugins/korvalen/engine/SoundSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace krvn::testing
{

// The rate the engine's tests run at.
constexpr double fs = 48000.0;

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

// White noise of amplitude 0.5, one sample at a time, the same sequence for the same start.
struct NoiseSource
{
    std::uint32_t state = 12345u;
    float next()
    {
        state = state * 1664525u + 1013904223u;
        return 0.5f * (static_cast<float> (state >> 8) / 8388608.0f - 1.0f);
    }
};

} // namespace krvn::testing
