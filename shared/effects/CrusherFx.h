#pragma once

#include "shared/effects/Effect.h"

namespace brnx
{

// Bit and sample-rate reduction; both channels are held at the same moments.
class CrusherFx final : public Effect
{
public:
    void prepare (double newSampleRate) override;
    void reset() override;
    void process (float* left, float* right, int numSamples, const float* values,
                  const float* knobs, int variant, const TransportInfo& transport) override;

private:
    float heldL = 0.0f, heldR = 0.0f;
    float holdPhase = 1.0f; // 1 so that the first sample after a reset is taken
};

} // namespace brnx
