#pragma once

#include "plugins/orlenby/engine/FilterDesign.h"
#include "plugins/orlenby/engine/LinearRamp.h"

// One-knob tilt: five sections per channel, darker below the centre, brighter above.
// Audio thread only.
struct ToneStage
{
    static constexpr int numSections = 5;

    double sampleRate = 48000.0;
    LinearRamp amount;                    // -1 to 1
    Biquad filters[2][numSections];       // high-pass, low shelf, low-mid bell, presence bell, high shelf
    float lastAmount = 99.0f;             // no valid amount: the first update always computes
    bool active = false;

    void prepare (double newSampleRate);
    void reset();
    void updateCoefficients (float x);
    void process (float* const* channels, int numChannels, int numSamples);

private:
    void runSections (float* left, float* right, int begin, int end);
    template <int firstSection>
    void runSectionsFrom (float* left, float* right, int begin, int end);
};
