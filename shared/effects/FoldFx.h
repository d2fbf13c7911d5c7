/*
 * Declares an in-place stereo folder; prepare sets the rate that process uses, 48000 until then.
 */
#pragma once

#include "shared/effects/Effect.h"

namespace brnx
{

// Sine wavefolder with bias and tone.
class FoldFx final : public Effect
{
public:
    void prepare (double newSampleRate) override;
    void reset() override;
    void process (float* left, float* right, int numSamples, const float* values,
                  const float* knobs, int variant, const TransportInfo& transport) override;

private:
    double sampleRate = 48000.0;
    // Lowpass memory per channel, carried between process calls.
    float lowpass[2] = { 0.0f, 0.0f };
};

} // namespace brnx
