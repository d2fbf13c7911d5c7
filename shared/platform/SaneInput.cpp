#include "shared/platform/SaneInput.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace tolvane::platform
{
namespace
{
// Compares the magnitudes' bit patterns: for floats they order as the values do, and every NaN
// lies above infinity, so one integer maximum per channel tells sane from bad. Written without
// an early exit so the loop vectorises (a float comparison chain does not).
std::int32_t largestMagnitudeBits (const float* samples, int numSamples)
{
    std::int32_t largest = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        std::int32_t bits;
        std::memcpy (&bits, samples + i, sizeof bits);
        bits &= 0x7fffffff;
        largest = bits > largest ? bits : largest;
    }
    return largest;
}

std::int32_t bitsOf (float value)
{
    std::int32_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

bool allSane (const float* samples, int numSamples)
{
    return largestMagnitudeBits (samples, numSamples) <= bitsOf (largestSaneSample);
}

bool allFinite (const float* samples, int numSamples)
{
    return largestMagnitudeBits (samples, numSamples) <= bitsOf (std::numeric_limits<float>::max());
}
} // namespace

bool silenceBadInput (juce::AudioBuffer<float>& buffer, int numChannels)
{
    const int n = buffer.getNumSamples();
    bool silenced = false;

    for (int ch = 0; ch < juce::jmin (numChannels, buffer.getNumChannels()); ++ch)
    {
        if (allSane (buffer.getReadPointer (ch), n))
            continue;

        auto* samples = buffer.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
            if (! (std::abs (samples[i]) <= largestSaneSample))
                samples[i] = 0.0f;
        silenced = true;
    }

    return silenced;
}

bool holdsNonFinite (const juce::AudioBuffer<float>& buffer, int numChannels)
{
    for (int ch = 0; ch < juce::jmin (numChannels, buffer.getNumChannels()); ++ch)
        if (! allFinite (buffer.getReadPointer (ch), buffer.getNumSamples()))
            return true;
    return false;
}
} // namespace tolvane::platform
