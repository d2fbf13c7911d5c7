#pragma once

#include "plugins/korvalen/engine/dsp/AntiAliasedTanh.h"
#include "plugins/korvalen/engine/dsp/DelayLine.h"
#include "plugins/korvalen/engine/dsp/Memo.h"
#include "plugins/korvalen/engine/dsp/ModuleBase.h"
#include "plugins/korvalen/engine/dsp/ModuleContext.h"
#include "plugins/korvalen/engine/dsp/OnePole.h"
#include "plugins/korvalen/engine/SoundSettings.h"

namespace krvn::dsp
{

// Tempo-synced tape-style echo with two saturating feedback lines. It adds its repeats to the
// signal: the weight scales what enters, so the tail rings on after the module is switched off
// and the module sleeps only once the lines have fallen silent.
class EchoModule : public ModuleBase
{
public:
    // Delay target in samples for a time choice, tempo, accident intensity and draw key.
    static double delayTargetSamples (int timeChoice, float tempo, float accidentIntensity, float accidentDraw,
                                      double sampleRate) noexcept;
    static float feedbackGain (float repeats, float kaputt, float accidentIntensity) noexcept;

    // Audio thread (the host's prepare call): the only call that allocates.
    void prepare (double newSampleRate);
    void reset();
    // reset() whose lines `clearing` zeroes: while asleep, or when its chain falls asleep.
    void resetSpread();
    // count 1..32 samples in place.
    void process (float* left, float* right, int count, const ModuleContext& context,
                  const SoundSettings& settings, float weightStart, float weightEnd);

    double getCurrentDelay() const noexcept { return currentDelay; }
    int getSilentSamples() const noexcept { return silentSamples; }

    static constexpr int maxBlock = 32;

private:
    static constexpr int silenceCap = 1 << 30;

    DelayLine lines[2];
    double currentDelay = -1.0;
    float modulationEnd = 0.0f;
    AntiAliasedTanhPair saturators;
    OnePole tone[2];
    OnePole lowTrackers[2];
    float pingPongWeight = 1.0f, autopanWeight = 0.0f, monoWeight = 0.0f;
    float echoPower = 0.0f;
    float powerCoefficient = 0.0f;
    int silentSamples = silenceCap;
    // Both lines take one write per sample; a reset clears only what was written since the last.
    int writtenSinceClear = 0;
    Memo<float> toneCoefficients;  // by kaputt
    Memo<double> glideCoefficients; // by block length
};

} // namespace krvn::dsp
