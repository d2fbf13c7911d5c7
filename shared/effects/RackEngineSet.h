#pragma once

#include "shared/effects/RackEngine.h"

namespace brnx
{

// Three cross-fading chains and the output stage (DC blocker, loudness match, limiter, level).
// Host blocks run in sub-blocks of at most 32 samples. Audio thread only.
class RackEngineSet
{
public:
    static constexpr float limiterCeiling = 0.944f; // about -0.5 dBFS

    void prepare (double newSampleRate);
    void resetOutputStage();

    // Stops every engine and plays the chain at once on the first, without a fade.
    void setEnginesNow (const ChainSpec& chainSpec);

    // The active engine releases (input fading over fadeSeconds, output ringing for tailSeconds)
    // while an idle one fades the new chain in.
    void crossFadeTo (const ChainSpec& chainSpec, float fadeSeconds, float tailSeconds);

    // Every active engine glides to the chain's values, time constant a third of glideSeconds.
    void updateValues (const ChainSpec& chainSpec, float glideSeconds);

    // One host block; the outputs may be the inputs.
    void processEngines (const float* inL, const float* inR, float* outL, float* outR, int numSamples,
                         double bpm, double ppqPosition, bool playing);

    float getOutputLevel() const noexcept { return outputLevel; }
    float getMatchGain() const noexcept { return matchGain; }
    float getMatchTarget() const noexcept { return matchTarget; }
    float getMinLimiterGain() const noexcept { return minLimiterGain; }
    const RackEngine& getEngine (int index) const noexcept { return engines[index]; }

private:
    RackEngine engines[3];
    double sampleRate = 48000.0;
    float dcInL = 0.0f, dcInR = 0.0f, dcOutL = 0.0f, dcOutR = 0.0f;
    float dcCoefficient = 0.999f;
    float inputPower = 0.0f, outputPower = 0.0f;
    float powerCoefficient = 0.0f;
    float matchGain = 1.0f, matchTarget = 1.0f;
    float matchCoefficient = 0.0f;
    float limiterGain = 1.0f;
    float releaseCoefficient = 0.0f;
    float minLimiterGain = 1.0f;
    float outputLevel = 0.0f;
};

} // namespace brnx
