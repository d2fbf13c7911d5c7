#pragma once

#include "plugins/korvalen/engine/dsp/AntiAliasedTanh.h"
#include "plugins/korvalen/engine/dsp/AutoGain.h"
#include "plugins/korvalen/engine/dsp/Biquad.h"
#include "plugins/korvalen/engine/dsp/DelayLine.h"
#include "plugins/korvalen/engine/dsp/Memo.h"
#include "plugins/korvalen/engine/dsp/ModuleBase.h"
#include "plugins/korvalen/engine/dsp/ModuleContext.h"
#include "plugins/korvalen/engine/dsp/OnePole.h"
#include "plugins/korvalen/engine/dsp/Random.h"
#include "plugins/korvalen/engine/dsp/StateVariableFilter.h"
#include "plugins/korvalen/engine/SoundSettings.h"

namespace krvn::dsp
{

// A tape machine in one stereo pass: modulated lines, self-erasure, biased drive, darkening,
// head bump, low-cut and hiss. Its base delay sits in wet and dry alike, so it is latency.
class TapeModule : public ModuleBase
{
public:
    // 10 ms, at least 4 samples.
    static int computeBaseDelay (double sampleRate) noexcept;

    // Audio thread (the host's prepare call): the only call that allocates.
    void prepare (double newSampleRate);
    void reset();
    // reset() whose lines `clearing` zeroes, when its chain falls asleep (the tape itself asleep
    // keeps its lines running).
    void resetSpread();
    // count 1..32 samples in place.
    void process (float* left, float* right, int count, const ModuleContext& context,
                  const SoundSettings& settings, float weightStart, float weightEnd);

    int getBaseDelay() const noexcept { return baseDelay; }
    // The wet path's current modulation on top of the base delay, in samples.
    float getModulationOffset() const noexcept { return modulationOffset; }
    float getSmoothedAge() const noexcept { return smoothedAge; }
    float getHissGain() const noexcept { return hissGain; }

private:
    void clearProcessingState();

    DelayLine lineLeft, lineRight;
    int baseDelay = 480;
    float modulationOffset = 0.0f;
    float hissGain = 0.0f;
    float cutoff = 18000.0f;
    float designedCutoff = -1.0f;
    float smoothedAge = -1.0f;
    AntiAliasedTanhPair tanhPair;
    Biquad lowPassLeft, lowPassRight;
    OnePole lowCutLeft, lowCutRight;
    OnePole noiseFilter;
    OnePole splitLeft, splitRight;
    StateVariableFilter bumpLeft, bumpRight;
    float bumpAge = -1.0f;
    float highBandEnvelope = 0.0f;
    float envelopeAttack = 1.0f, envelopeRelease = 1.0f;
    AutoGain autoGain;
    // Per-block values of settings that mostly stand still.
    Memo<float> cutoffMemo, driveGainMemo, tanhBiasMemo, lowCutMemo, bumpAmountMemo, hissMemo;
    Xorshift noise; // never reset: nothing depends on the noise sequence
};

} // namespace krvn::dsp
