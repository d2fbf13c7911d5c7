#pragma once

#include "shared/effects/Effect.h"

namespace brnx
{

// Amplitude tremolo, free-running or locked to the host's beat.
class TremoloFx final : public Effect
{
public:
    void prepare (double newSampleRate) override;
    void reset() override;
    void process (float* left, float* right, int numSamples, const float* values,
                  const float* knobs, int variant, const TransportInfo& transport) override;

private:
    double sampleRate = 48000.0;
    double phase = 0.0;
};

} // namespace brnx
