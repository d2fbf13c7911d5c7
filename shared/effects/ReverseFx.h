#pragma once

#include "shared/effects/Effect.h"

#include <vector>

namespace brnx
{

// Plays the input back in reversed, sine-squared windowed chunks, with feedback.
class ReverseFx final : public Effect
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
    int chunkPos[2] = { 0, 0 };
    int headStart[2][2] = {};
    float tone[2] = { 0.0f, 0.0f };

    // A channel's window sines by position in the chunk, kept for the chunk length they were
    // taken at and filled as the heads first reach each position.
    struct WindowTable
    {
        std::vector<float> sines;
        std::vector<unsigned char> known;
        int chunkLength = 0;
    };
    WindowTable windowTables[2];
};

} // namespace brnx
