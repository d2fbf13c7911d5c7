#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tolvane::platform
{
// 24 dB over full scale: beyond this a sample is no signal but a fault upstream.
constexpr float largestSaneSample = 16.0f;

// Turns every sample of the first numChannels channels that is not finite or lies beyond
// largestSaneSample into silence, so one bad value from another plug-in never reaches a delay
// line, filter, reverb or voice (where it would stay for good). A sane block is only read, so
// it passes bit for bit. Returns whether anything was silenced. Audio thread; no allocation.
bool silenceBadInput (juce::AudioBuffer<float>& buffer, int numChannels);

// Whether any of the first numChannels channels holds a sample that is not finite: a module
// whose own state went that way clears it (and the block) instead of playing it on.
bool holdsNonFinite (const juce::AudioBuffer<float>& buffer, int numChannels);

// After a module has produced its block: when any of the first numChannels channels holds a
// sample that is not finite, clearState empties the module's delay lines, filters and voices and
// the block goes out as silence, so it sounds again with the next block instead of playing the
// bad value on. Audio thread; clearState must not allocate.
template <typename ClearState>
void clearIfNonFinite (juce::AudioBuffer<float>& buffer, int numChannels, ClearState&& clearState)
{
    if (! holdsNonFinite (buffer, numChannels))
        return;

    clearState();
    buffer.clear();
}

// The same for a module whose reset() clears its state.
inline void clearIfNonFinite (juce::AudioProcessor& module, juce::AudioBuffer<float>& buffer)
{
    clearIfNonFinite (buffer, module.getTotalNumOutputChannels(), [&module] { module.reset(); });
}
} // namespace tolvane::platform
