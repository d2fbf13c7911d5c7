#pragma once

#include "shared/effects/Effect.h"

namespace brnx
{

// First-order all-pass chain of 4, 6 or 8 stages with feedback.
class PhaserFx final : public Effect
{
public:
    void prepare (double newSampleRate) override;
    void reset() override;
    void process (float* left, float* right, int numSamples, const float* values,
                  const float* knobs, int variant, const TransportInfo& transport) override;

private:
    double sampleRate = 48000.0;
    double lfoPhase = 0.0;
    float stages[2][8] = {};
    float feedback[2] = { 0.0f, 0.0f };
    // What the last sample's input came through: a^N, the memories' share, the input itself.
    float through[3][2] = {};
};

} // namespace brnx
