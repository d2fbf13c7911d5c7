#pragma once

#include "shared/effects/Effect.h"

#include <vector>

namespace brnx
{

// Tempo-synced echo with tone and spread; variants 7..13 are the ping-pong forms of 0..6.
class DelayFx final : public Effect
{
public:
    void prepare (double newSampleRate) override;
    void reset() override;
    void process (float* left, float* right, int numSamples, const float* values,
                  const float* knobs, int variant, const TransportInfo& transport) override;

private:
    double sampleRate = 48000.0;
    std::vector<float> lines[2];
    int writeIndex = 0;
    float toneL = 0.0f, toneR = 0.0f;
    float smoothedDelay = -1.0f; // in samples; -1 until the first call after a reset
};

} // namespace brnx
