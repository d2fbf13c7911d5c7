#pragma once

#include "shared/effects/Effect.h"

namespace brnx
{

// State-variable filter (low, band or high pass) with an LFO-swept cutoff.
class FilterFx final : public Effect
{
public:
    void prepare (double newSampleRate) override;
    void reset() override;
    void process (float* left, float* right, int numSamples, const float* values,
                  const float* knobs, int variant, const TransportInfo& transport) override;

private:
    double sampleRate = 48000.0;
    double lfoPhase = 0.0;
    float ic1[2] = { 0.0f, 0.0f };
    float ic2[2] = { 0.0f, 0.0f };
};

} // namespace brnx
