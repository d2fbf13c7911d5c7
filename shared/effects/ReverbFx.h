#pragma once

#include "shared/effects/Effect.h"

#include "shared/effects/RoomReverb.h"

namespace brnx
{

// JUCE's reverb (in its block form); also what the factory makes for an unknown type.
class ReverbFx final : public Effect
{
public:
    void prepare (double newSampleRate) override;
    void reset() override;
    void process (float* left, float* right, int numSamples, const float* values,
                  const float* knobs, int variant, const TransportInfo& transport) override;

private:
    RoomReverb reverb;
};

} // namespace brnx
