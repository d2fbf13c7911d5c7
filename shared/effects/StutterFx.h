#pragma once

#include "shared/effects/Effect.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace brnx
{

// Now and then captures the last beat slice and repeats it, decaying, forwards or backwards.
class StutterFx final : public Effect
{
public:
    void prepare (double newSampleRate) override;
    void reset() override;
    void process (float* left, float* right, int numSamples, const float* values,
                  const float* knobs, int variant, const TransportInfo& transport) override;

private:
    double sampleRate = 48000.0;
    std::vector<float> history[2];
    std::vector<float> captured[2];
    int writeIndex = 0;
    int64_t sampleCounter = 0;
    int64_t sliceIndex = -1;
    bool active = false, reversed = false;
    int capturedLength = 1;
    int repeats = 0;
    float gain = 1.0f;
    // Seeded once: every instance starts from the same sequence and runs on through resets.
    juce::Random random { 1234 };
};

} // namespace brnx
