#pragma once

#include "shared/effects/Effect.h"

#include <vector>

namespace brnx
{

// Short wet tape delay: a fixed 6 ms plus wow and flutter, saturated and low-passed.
class TapeFx final : public Effect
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
    double wowPhase = 0.0;
    double flutterPhase = 0.0;
    float toneL = 0.0f, toneR = 0.0f;
};

} // namespace brnx
