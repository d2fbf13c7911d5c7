#pragma once

#include "shared/effects/Effect.h"

#include <vector>

namespace brnx
{

// Tuned feedback comb with a slow drift; variant 1 inverts the feedback.
class CombFx final : public Effect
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
    double driftPhase = 0.0;
};

} // namespace brnx
