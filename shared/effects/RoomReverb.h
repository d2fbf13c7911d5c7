#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace brnx
{

// juce::Reverb's room (its tunings, smoothing and arithmetic, operation for operation, so the two
// give the same samples to the bit) worked a run of samples at a time. Each comb and all-pass
// reads and writes its share of a run as one stretch of its buffer instead of stepping a modulo
// every sample, and the sixteen combs of both channels advance together as vector lanes. Audio
// thread only; setSampleRate allocates.
class RoomReverb
{
public:
    using Parameters = juce::Reverb::Parameters;

    RoomReverb();

    void setParameters (const Parameters& newParameters);
    void setSampleRate (double sampleRate);
    void reset();
    void processStereo (float* left, float* right, int numSamples) noexcept;

private:
    static constexpr int numCombs = 8;
    static constexpr int numAllPasses = 4;
    static constexpr int maxRun = 32;

    struct Line
    {
        std::vector<float> buffer;
        int index = 0;

        void setSize (int size);
    };

    void processRun (float* left, float* right, int n) noexcept;

    Parameters parameters;
    float gain = 0.015f;
    Line combs[2 * numCombs]; // the left channel's eight, then the right's
    Line allPasses[2][numAllPasses];
    alignas (16) float lasts[2 * numCombs] = {};
    int longestRun = maxRun;
    juce::SmoothedValue<float> damping, feedback, dryGain, wetGain1, wetGain2;
};

} // namespace brnx
