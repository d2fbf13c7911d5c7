/*
 * Works out where the morph between the two sounds should stand and moves the actual position
 * there. The target comes from the manual setting, the host's song position or a clock advanced
 * here, and morphMode records which. The motion step reads that mode to choose between a glide and
 * plain smoothing, so the target must be computed first in each sub-block.
 */
#include "plugins/korvalen/engine/morph/MorphEngine.h"

#include <cmath>

namespace krvn::dsp
{

namespace
{
constexpr double barsPerCycle[7] = { 0.25, 0.5, 1.0, 2.0, 4.0, 8.0, 16.0 };
}

float MorphEngine::computeMorphTarget (const HostTransport& transport, int sampleOffset, int k)
{
    const bool valid = transport.ppqValid;
    const bool playing = valid && transport.isPlaying;
    EngineReadout::store (readout.ppqValid, valid);
    EngineReadout::store (readout.isPlaying, playing);
    EngineReadout::store (readout.ppqPosition, transport.ppqPosition);
    EngineReadout::store (readout.ppqPositionOfLastBarStart, transport.ppqPositionOfLastBarStart);
    EngineReadout::store (readout.barStartValid, valid && transport.barStartValid);

    if (! currentSound.morphAuto)
    {
        autoHoldEnd.store (-1, std::memory_order_relaxed);
        autoFreeRun.store (false, std::memory_order_relaxed);
        previousHoldEnd = -1;
        morphMode = 0;
        return juce::jlimit (0.0f, 1.0f, currentSound.morph);
    }

    const double c = transport.bpm > 1.0 ? transport.bpm : 120.0;
    // Cycle length in quarter notes: 6/8 with a one-bar cycle gives 6 * 4 / 8 * 1 = 3.
    const double h = std::max (1, transport.timeSigNumerator) * 4.0 / std::max (1, transport.timeSigDenominator)
                     * barsPerCycle[juce::jlimit (0, 6, currentSound.morphBars)];
    const double cycleSeconds = juce::jlimit (0.1, 30.0, (double) currentSound.morphSeconds);
    const int e = juce::jlimit (-1, 1, autoHoldEnd.load (std::memory_order_relaxed));
    const double origin = autoOrigin.load (std::memory_order_relaxed);

    if (playing)
    {
        // Clearing this here makes a later stop park at the host's position instead of running on.
        autoFreeRun.store (false, std::memory_order_relaxed);
        morphMode = 1;
        autoBeats = c / 60.0 * sampleOffset / sampleRate + transport.ppqPosition;
        autoSeconds = autoBeats * 60.0 / c;
    }
    else if (! autoFreeRun.load (std::memory_order_relaxed) && valid)
    {
        autoBeats = transport.ppqPosition;
        autoSeconds = autoBeats * 60.0 / c;
        morphMode = 3;
    }
    else
    {
        if (e < 0)
        {
            // Released from a hold on the engine's own clock: restart where that end sits.
            if (previousHoldEnd >= 0)
            {
                autoBeats = origin + previousHoldEnd * h;
                autoSeconds = origin * 60.0 / c + previousHoldEnd * cycleSeconds;
            }
            autoSeconds += k / sampleRate;
            autoBeats += c / 60.0 * k / sampleRate;
        }
        morphMode = 2;
    }

    // Stored only after the branches above, which need the preceding sub-block's value to notice a
    // release.
    previousHoldEnd = e;
    if (e >= 0)
    {
        morphMode = 10 + e;
        return (float) e;
    }

    const bool bars = currentSound.morphSync == 0;
    // The origin is kept in beats, so the seconds clock converts it at the current tempo.
    const double u = bars ? (autoBeats - origin) / h : (autoSeconds - origin * 60.0 / c) / cycleSeconds;
    const double v = bars ? h * 60.0 / c : cycleSeconds;

    if (currentSound.morphShape == 1)
    {
        // Linear rise, smooth fall, then a rest at 0. Fall and rest last 0.12 s and 0.03 s, capped
        // as shares of short cycles: at 2 s they take 0.06 and 0.015, leaving 0.925 for the rise.
        const double f = u - std::floor (u);
        const double fall = std::min (0.12 / std::max (v, 0.01), 0.18);
        const double rest = std::min (0.03 / std::max (v, 0.01), 0.07);
        const double rise = 1.0 - fall - rest;
        if (f < rise)
            return (float) (f / rise);
        return 1.0f - smoothstep01 ((float) std::min (1.0, (f - rise) / fall));
    }

    // u of 0, 1, 2 gives 0, 1, 0, so a round trip takes two cycles.
    return (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * u));
}

void MorphEngine::updateMorphMotion (float target, int k)
{
    if (resetPending)
    {
        if (currentSound.morphAuto)
            morphPosition = target;
        previousMode = morphMode;
        glideProgress = 1.0f;
        resetPending = false;
    }

    if (morphMode != previousMode)
    {
        // Starting from the current position keeps a change during a glide free of jumps; manual
        // mode skips the glide.
        glideStart = morphPosition;
        previousMode = morphMode;
        glideProgress = morphMode == 0 ? 1.0f : 0.0f;
    }

    if (glideProgress < 1.0f)
    {
        // Half a second in all: 32 samples at 48 kHz add 32 / 24000. The target may move
        // meanwhile, and the glide still lands on it.
        glideProgress = std::min (1.0f, glideProgress + (float) k / (float) (0.5 * sampleRate));
        morphPosition = glideStart + (target - glideStart) * smoothstep01 (glideProgress);
        return;
    }

    const double T = currentSound.morphAuto ? 0.02 : 0.06;
    // The exponential makes the speed independent of the sub-block length.
    morphPosition += (target - morphPosition) * (float) (1.0 - std::exp (-k / (T * sampleRate)));
    if (std::abs (morphPosition - target) < 1.0e-4f)
        morphPosition = target;
}

} // namespace krvn::dsp
