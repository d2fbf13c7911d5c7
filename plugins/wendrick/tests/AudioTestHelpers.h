#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Runs one block through a processor and returns it; the buffer has as many channels as the
// processor's larger side.
inline juce::AudioBuffer<float> runBlock (juce::AudioProcessor& processor, juce::AudioBuffer<float> input)
{
    juce::MidiBuffer midi;
    processor.processBlock (input, midi);
    return input;
}

inline juce::AudioBuffer<float> impulse (int channels, int samples, int at, int onChannel = -1)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    buffer.clear();
    for (int ch = 0; ch < channels; ++ch)
        if (onChannel < 0 || ch == onChannel)
            buffer.setSample (ch, at, 1.0f);
    return buffer;
}
