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
// lies above infinity, so one integer comparison per sample tells sane from bad. Written as an
// OR of comparisons without an early exit, so the loop vectorises into a comparison and an OR
// per vector (a float comparison chain does not, and a running maximum costs more).
bool anyMagnitudeAbove (const float* samples, int numSamples, float limit)
{
    std::int32_t limitBits;
    std::memcpy (&limitBits, &limit, sizeof limitBits);
    std::int32_t above = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        std::int32_t bits;
        std::memcpy (&bits, samples + i, sizeof bits);
        above |= (bits & 0x7fffffff) > limitBits ? -1 : 0;
    }
    return above != 0;
}

bool allSane (const float* samples, int numSamples)
{
    return ! anyMagnitudeAbove (samples, numSamples, largestSaneSample);
}

bool allFinite (const float* samples, int numSamples)
{
    return ! anyMagnitudeAbove (samples, numSamples, std::numeric_limits<float>::max());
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
