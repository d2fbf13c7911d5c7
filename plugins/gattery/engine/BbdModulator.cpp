/*
 * Works out, sample by sample, one modulated clock and one gate level shared by up to two
 * channels, and runs the audio through them. The random steps are scaled by depth and smoothed
 * twice before they set the clock; the input's peak level opens the gate, which steers the cutoff
 * and the hiss. prepare() must run before process(), as it sets the coefficients and seeds the
 * modulator. Depth, lpg, mix and volume are ramped, while rate and damp are taken over at the
 * start of a block.
 */
#include "plugins/gattery/engine/BbdModulator.h"
#include "plugins/gattery/engine/Curves.h"

#include <cmath>

namespace gtry::dsp
{
namespace
{
// Gives the share of the remaining gap to close per sample, so that about 63 % is closed after the
// given time. For 0.002 s at 48000 Hz that is 1 - exp(-1/96), about 0.0104.
float followerCoefficient (double sampleRate, float seconds)
{
    return 1.0f - std::exp (-1.0f / ((float) sampleRate * seconds));
}

// Setting the lowest bit rules out 0, which the modulator would replace by a fixed seed, so that
// such instances would all play the same pattern.
std::uint32_t freshSeed()
{
    thread_local juce::Random random;
    return (std::uint32_t) random.nextInt() | 1u;
}
} // namespace

void BbdModulator::prepare (double sampleRate)
{
    // The clock arithmetic divides by the rate; a host that reports none gets the usual one.
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        sampleRate = 48000.0;

    settings.sampleRate = sampleRate;
    seedInUse = settings.seed != 0 ? settings.seed : freshSeed();
    modulator.prepare (sampleRate, seedInUse);

    for (int c = 0; c < 2; ++c)
    {
        channels[c].prepare (sampleRate);
        gates[c].prepare (sampleRate);
    }

    depthRamp.reset (sampleRate, 0.05);
    mixRamp.reset (sampleRate, 0.02);
    volumeRamp.reset (sampleRate, 0.02);
    lpgRamp.reset (sampleRate, 0.03);

    peakAttack = followerCoefficient (sampleRate, 0.002f);
    peakRelease = followerCoefficient (sampleRate, 0.12f);
    gateSmoothing = followerCoefficient (sampleRate, 0.004f);
    slowCoefficient = followerCoefficient (sampleRate, 3.0f);
    hissAttack = followerCoefficient (sampleRate, 0.01f);
    hissRelease = followerCoefficient (sampleRate, 0.25f);

    displayInterval = juce::jmax (1, (int) std::lround (sampleRate / 100.0));
    reset();
}

void BbdModulator::jumpRampsToTargets()
{
    depthRamp.setCurrentAndTargetValue (depthCurve (settings.depth));
    mixRamp.setCurrentAndTargetValue (settings.mix);
    volumeRamp.setCurrentAndTargetValue (volumeGain (settings.volume));
    lpgRamp.setCurrentAndTargetValue (settings.lpg);
}

// Clears the audio and follower states but doesn't reseed the modulator, so the random pattern
// runs on. The ramps jump to their targets so that playback doesn't open with a glide.
void BbdModulator::reset()
{
    for (int c = 0; c < 2; ++c)
    {
        channels[c].reset();
        gates[c].reset();
    }

    jumpRampsToTargets();
    modStage1 = modStage2 = peakFollower = gateLevel = 0.0f;
    slowFollower = hissFollower = hissNoise = 0.0f;
    clockHz = clockForModulation (0.0f);
    // Zero in both countdowns makes the first sample retune the output filters and push a display
    // entry.
    filterCountdown = 0;
    displayCountdown = 0;
}

void BbdModulator::process (juce::AudioBuffer<float>& buffer, int numInputChannels, int numOutputChannels)
{
    const auto numChannels = juce::jmin (numInputChannels, 2, numOutputChannels);

    if (numChannels <= 0)
    {
        buffer.clear();
        return;
    }

    const auto sr = (float) settings.sampleRate;
    const auto numSamples = buffer.getNumSamples();
    const auto dampSeconds = dampToSeconds (settings.damp);
    modulator.setRate (settings.rate, dampSeconds);
    const auto k = 1.0f - std::exp (-1.0f / (sr * dampSeconds));

    depthRamp.setTargetValue (depthCurve (settings.depth));
    mixRamp.setTargetValue (settings.mix);
    volumeRamp.setTargetValue (volumeGain (settings.volume));
    lpgRamp.setTargetValue (settings.lpg);

    const auto hi = std::log (juce::jmin (0.45f * sr, 15000.0f));
    const auto lo0 = std::log (320.0f);
    const auto filterCap = juce::jmin (9000.0f, 0.45f * sr);

    float* data[2] = { buffer.getWritePointer (0), numChannels > 1 ? buffer.getWritePointer (1) : nullptr };

    for (int i = 0; i < numSamples; ++i)
    {
        const auto d = depthRamp.getNextValue();
        const auto a = modulator.next();

        modStage1 += (a * d - modStage1) * k;
        modStage2 += (modStage1 - modStage2) * k;
        clockHz = clockForModulation (modStage2);

        // Retunes every 16 samples to save trigonometry. The filter follows a slow clock down:
        // 10240 Hz gives a cutoff of 4608 Hz, while 102400 Hz runs into the 9000 Hz cap.
        if (--filterCountdown <= 0)
        {
            filterCountdown = 16;
            for (int c = 0; c < numChannels; ++c)
                designLowPass (channels[c].getOutputFilter(), sr, juce::jmin (0.45f * clockHz, filterCap), 0.6f);
        }

        const auto l = lpgRamp.getNextValue();
        const auto m = mixRamp.getNextValue();
        const auto g = volumeRamp.getNextValue();

        auto level = 0.0f;
        for (int c = 0; c < numChannels; ++c)
            level = juce::jmax (level, std::abs (2.0f * data[c][i]));

        peakFollower += (level - peakFollower) * (level > peakFollower ? peakAttack : peakRelease);

        if (l != lpgOfPower)
        {
            lpgOfPower = l;
            lpgPower = gateLpgPower (l);
        }
        // The 0.5 undoes the doubling in level. levelToUnit then maps -36 dB to 0 and -12 dB to 1.
        const auto gateTarget = gateOpenness (l, lpgPower, levelToUnit (0.5f * peakFollower));
        gateLevel += (gateTarget - gateLevel) * gateSmoothing;

        slowFollower += (peakFollower - slowFollower) * slowCoefficient;
        // Long loud passages lift the lowest cutoff from 320 Hz to about 448 Hz, a factor of
        // exp(0.336). The sum is done in logarithms so that the gate sweeps in even pitch steps.
        const auto lo = lo0 + 0.336f * juce::jmin (3.0f * slowFollower, 1.0f);
        const auto cutoff = std::exp (lo + gateLevel * juce::jmax (hi - lo, 0.0f));

        hissFollower += (level - hissFollower) * (level > hissFollower ? hissAttack : hissRelease);
        noiseState ^= noiseState << 13;
        noiseState ^= noiseState >> 17;
        noiseState ^= noiseState << 5;
        const auto noise = (float) (noiseState >> 8) * (1.0f / 8388608.0f) - 1.0f;
        const auto c = 1.0f - std::exp (-6.2832f * juce::jmin (0.4f * sr, 0.7f * cutoff) / sr);
        hissNoise += (noise - hissNoise) * c;
        // Scaled by the follower of the input level, so the hiss dies away with the signal.
        const auto hiss = hissShape (juce::jlimit (0.0f, 1.0f, gateLevel)) * 0.012f * hissFollower * hissNoise * 1.05f;

        const auto gateGain = gates[0].gainFor (cutoff);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto x = data[ch][i];
            // The hiss goes in before the buckets, so it is delayed and gated like the signal. The
            // factor 2 is undone by the 0.5 in wet.
            const auto y = channels[ch].process (2.0f * x + hiss, clockHz);
            const auto z = gates[ch].processWithGain (y, gateGain);
            const auto wet = z * (0.35f + 0.65f * gateLevel) * 0.5f;
            data[ch][i] = (x + (wet - x) * m) * g;
        }

        if (--displayCountdown <= 0)
        {
            displayCountdown = displayInterval;
            displayFifo.push (a * depthRamp.getCurrentValue(), modStage2, gateLevel);
        }
    }

    // With mono input and stereo output the second side gets a copy of the finished first channel.
    for (int ch = numChannels; ch < numOutputChannels && ch < buffer.getNumChannels(); ++ch)
        buffer.copyFrom (ch, 0, buffer, 0, 0, numSamples);
}
} // namespace gtry::dsp
