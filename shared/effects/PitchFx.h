#pragma once

#include "shared/effects/Effect.h"
#include "shared/effects/PitchShiftLine.h"

namespace brnx
{

// Octave or fifth shifter with detune between the channels and feedback.
class PitchFx final : public Effect
{
public:
    void prepare (double newSampleRate) override;
    void reset() override;
    void process (float* left, float* right, int numSamples, const float* values,
                  const float* knobs, int variant, const TransportInfo& transport) override;

private:
    double sampleRate = 48000.0;
    PitchShiftLine lines[2];
    float lastOut[2] = { 0.0f, 0.0f };
};

} // namespace brnx
