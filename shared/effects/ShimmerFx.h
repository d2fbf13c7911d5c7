#pragma once

#include "shared/effects/Effect.h"
#include "shared/effects/PitchShiftLine.h"

#include "shared/effects/RoomReverb.h"

namespace brnx
{

// A reverb whose output is pitched up and fed back into its input one call later. The feedback
// is kept per sample index of the call, so calls hold at most maxBlock samples.
class ShimmerFx final : public Effect
{
public:
    static constexpr int maxBlock = 32;

    void prepare (double newSampleRate) override;
    void reset() override;
    void process (float* left, float* right, int numSamples, const float* values,
                  const float* knobs, int variant, const TransportInfo& transport) override;

private:
    void processBlock (float* left, float* right, int numSamples, const float* values, int variant);

    double sampleRate = 48000.0;
    RoomReverb reverb;
    PitchShiftLine lines[2];
    float feedbackL[maxBlock] = {};
    float feedbackR[maxBlock] = {};
};

} // namespace brnx
