#include "shared/platform/SaneInput.h"

#include <cmath>
#include <limits>

namespace tolvane::platform
{
namespace
{
// A NaN fails the comparison too. Written without an early exit so the loop vectorises: one
// read per sample at the cost of a few additions per block.
bool allSane (const float* samples, int numSamples)
{
    bool sane = true;
    for (int i = 0; i < numSamples; ++i)
        sane &= std::abs (samples[i]) <= largestSaneSample;
    return sane;
}

bool allFinite (const float* samples, int numSamples)
{
    bool finite = true;
    for (int i = 0; i < numSamples; ++i)
        finite &= std::abs (samples[i]) <= std::numeric_limits<float>::max();
    return finite;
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
