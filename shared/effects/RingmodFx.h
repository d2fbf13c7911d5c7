#pragma once

#include "shared/effects/Effect.h"

namespace brnx
{

// Ring modulator whose carrier wobbles slowly; variant 1 squares the carrier.
class RingmodFx final : public Effect
{
public:
    void prepare (double newSampleRate) override;
    void reset() override;
    void process (float* left, float* right, int numSamples, const float* values,
                  const float* knobs, int variant, const TransportInfo& transport) override;

private:
    double sampleRate = 48000.0;
    double carrierPhase = 0.0;
    double driftPhase = 0.0;
};

} // namespace brnx
