#include "shared/tape/TapeMachine.h"

#include "shared/tape/TapeMath.h"
#include "shared/tape/TapeRandom.h"
#include "shared/tape/TapeVectors.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <numbers>
#include <type_traits>
#include <emmintrin.h>

float decibelsToGain (float dB)
{
    if (dB <= -59.9f)
        return 0.0f;
    if (std::abs (dB) < 1.0e-4f)
        return 1.0f;
    return std::pow (10.0f, dB * 0.05f);
}

int TapeMachine::delayLineSize (double rate)
{
    const int needed = static_cast<int> (std::ceil (rate * static_cast<double> (0.15162f))) + 8;
    int size = 1;
    while (size < needed)
        size <<= 1;
    return size;
}

void TapeMachine::prepare (double newSampleRate, int newSeed)
{
    sampleRate = newSampleRate;
    seed = newSeed;

    const int size = delayLineSize (sampleRate);
    for (auto& channel : channels)
    {
        channel.delayBuffer.assign ((size_t) size, 0.0f);
        channel.mask = size - 1;
        channel.writeIndex = 0;
    }

    oscillator.prepare (sampleRate, seed);

    const auto coefficientFor = [this] (float seconds) {
        return static_cast<float> (std::exp (-1.0 / (sampleRate * static_cast<double> (seconds))));
    };
    delay.coefficient = coefficientFor (0.08f);
    depth.coefficient = coefficientFor (0.05f);
    wow.coefficient = coefficientFor (0.05f);
    flutter.coefficient = coefficientFor (0.05f);
    gain.coefficient = coefficientFor (0.02f);
    pan.coefficient = coefficientFor (0.03f);
    spread.coefficient = coefficientFor (0.05f);
    lowCutMix.coefficient = coefficientFor (0.03f);
    highCutMix.coefficient = coefficientFor (0.03f);
    driveMix.coefficient = coefficientFor (0.02f);

    reset();
}

void TapeMachine::reset()
{
    for (size_t i = 0; i < channels.size(); ++i)
    {
        auto& channel = channels[i];
        const std::uint32_t s = static_cast<std::uint32_t> (seed) + 7919u * static_cast<std::uint32_t> (i);
        std::fill (channel.delayBuffer.begin(), channel.delayBuffer.end(), 0.0f);
        channel.highCut.clearState();
        channel.lowCut.clearState();
        channel.saturator.reset();
        channel.driveActive = false;
        channel.driftState = tape_random::nonZero (s * 2654435761u + 17u);
        channel.driftFrom = channel.driftTo = 0.0f;
        channel.driftLength = channel.driftPosition = 1;
        channel.wowFlutter.reset (s * 40503u + 101u, sampleRate);
    }

    oscillator.reset (settings.shape);

    updateTargets();
    for (auto* v : { &delay, &depth, &wow, &flutter, &gain, &pan, &spread, &lowCutMix, &highCutMix, &driveMix })
        v->snap();
    panCacheValid = false;

    lastHighCutHz = lastLowCutHz = -1.0f;
    updateCutFilters();
    lastDrive = -1.0f;
    updateDriveFilters();
    speedRatio = 1.0f;
}

void TapeMachine::updateTargets()
{
    delay.target = settings.delayMs;
    depth.target = settings.depthMs;
    wow.target = settings.wow;
    flutter.target = settings.flutter;
    gain.target = getTargetGain();
    pan.target = settings.pan;
    spread.target = settings.spread;
    lowCutMix.target = settings.lowCutHz > 20.5f ? 1.0f : 0.0f;
    highCutMix.target = settings.highCutHz < 19950.0f ? 1.0f : 0.0f;
    driveMix.target = settings.drive > 0.0005f ? 1.0f : 0.0f;
}

float TapeMachine::getTargetGain() const
{
    if (settings.mute)
        return 0.0f;
    const float g = decibelsToGain (settings.levelDb);
    return settings.invert ? -g : g;
}

void TapeMachine::updateCutFilters()
{
    const double nyquistLimit = 0.49 * sampleRate;
    if (std::abs (settings.highCutHz - lastHighCutHz) > 0.01f)
    {
        lastHighCutHz = settings.highCutHz;
        const auto c = designRbjLowPass (sampleRate, std::clamp ((double) settings.highCutHz, 10.0, nyquistLimit), 0.707);
        for (auto& channel : channels)
            channel.highCut.setCoefficients (c);
    }
    if (std::abs (settings.lowCutHz - lastLowCutHz) > 0.01f)
    {
        lastLowCutHz = settings.lowCutHz;
        const auto c = designRbjHighPass (sampleRate, std::clamp ((double) settings.lowCutHz, 5.0, nyquistLimit), 0.707);
        for (auto& channel : channels)
            channel.lowCut.setCoefficients (c);
    }
}

void TapeMachine::updateDriveFilters()
{
    const float c = std::clamp (settings.drive, 0.0f, 1.0f);
    if (std::abs (c - lastDrive) < 1.0e-4f)
        return;

    lastDrive = c;
    driveBias = 0.45f * c;
    driveGain = 15.0f * c * c + 1.0f;
    driveOffset = tape_math::tanh (driveBias); // the shaper's own tanh, so s(0) is exactly 0
    driveNorm = 1.0f / ((1.0f - driveOffset * driveOffset) * driveGain);

    const double cd = c;
    const double lowPassHz = std::min (std::max ((1.0 - 0.5 * cd) * 9000.0, 10.0), 0.49 * sampleRate);
    const auto lowPass = designRbjLowPass (sampleRate, lowPassHz, 0.6);
    const auto bell = designRbjPeak (sampleRate, std::min (90.0, 0.49 * sampleRate), 0.8, 2.5 * cd);
    for (auto& channel : channels)
    {
        channel.driveLowPass.setCoefficients (lowPass);
        channel.driveBell.setCoefficients (bell);
    }
}

float TapeMachine::processChannelSample (TapeChannel& channel, float input, float delaySamples, float lowMix,
                                         float highMix, float driveAmount)
{
    channel.write (input);

    float e;
    if (driveAmount < 1.0e-4f)
    {
        channel.driveActive = false;
        e = channel.readHermite (delaySamples + (float) readOffsetSamples);
    }
    else
    {
        if (! channel.driveActive)
        {
            channel.saturator.reset();
            channel.driveLowPass.clearState();
            channel.driveBell.clearState();
            channel.driveActive = true;
        }
        const float dry = channel.readHermite (delaySamples + (float) readOffsetSamples);
        const float wet = channel.saturator.processSample (channel.readHermite (delaySamples), *this);
        e = channel.driveBell.process (dry + channel.driveLowPass.process (wet - dry));
        if (! (driveAmount > 0.9999f))
            e = dry + (e - dry) * driveAmount;
    }

    const float g = e + (channel.lowCut.process (e) - e) * lowMix;
    return g + (channel.highCut.process (g) - g) * highMix;
}

void TapeMachine::updatePanAngle (float h) noexcept
{
    if (panCacheValid && h == cachedPan)
        return;
    const float a = (h + 1.0f) * 0.25f * std::numbers::pi_v<float>;
    panCos = std::cos (a);
    panSin = std::sin (a);
    cachedPan = h;
    panCacheValid = true;
}

void TapeMachine::beginBlock()
{
    updateTargets();
    updateDriveFilters();
    firstDelaySamples = lastDelaySamples = 0.0f;
}

void TapeMachine::endBlock (int numSamples)
{
    const float c = static_cast<float> (sampleRate * 0.001);
    if (numSamples > 1)
        speedRatio = 1.0f - (lastDelaySamples - firstDelaySamples) / static_cast<float> (numSamples - 1);
    currentDelayMs = numSamples > 0 ? lastDelaySamples / c : 0.0f;
}

void TapeMachine::process (const float* in0, const float* in1, float* out0, float* out1, int numSamples)
{
    const bool stereo = in1 != nullptr && out1 != nullptr;
    const bool monoToStereo = ! stereo && in1 == nullptr && out1 != nullptr;

    beginBlock();
    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int n = std::min (chunkSize, numSamples - start);
        modulateChunk (n, start == 0, stereo, nullptr);
        renderChunk (in0 + start, stereo ? in1 + start : nullptr, n);
        emitChunk (out0 + start, out1 != nullptr ? out1 + start : nullptr, n, stereo, monoToStereo);
    }
    endBlock (numSamples);
}

namespace
{
// The channels' flutter and drift stepped here, one sample at a time.
struct OwnSources
{
    std::array<TapeChannel, 2>& channels;
    double sampleRate;

    float flutter (int channel, int, bool needed) noexcept
    {
        auto& c = channels[(size_t) channel];
        if (needed)
            return c.wowFlutterValue = c.wowFlutter.next();
        c.wowFlutter.advanceSilently();
        return 0.0f;
    }

    float drift (int channel, int, bool needed) noexcept
    {
        auto& c = channels[(size_t) channel];
        if (needed)
            return c.stepDrift (sampleRate);
        c.stepDriftSilently (sampleRate);
        return 0.0f;
    }
};

// The same values, already stepped for the whole chunk by the caller.
struct GivenSources
{
    std::array<TapeChannel, 2>& channels;
    const TapeMachine::SourceValues& values;

    float flutter (int channel, int i, bool needed) noexcept
    {
        if (! needed)
            return 0.0f;
        const float* v = channel == 0 ? values.flutter0 : values.flutter1;
        return channels[(size_t) channel].wowFlutterValue = v[i * values.stride];
    }

    float drift (int channel, int i, bool needed) noexcept
    {
        if (! needed)
            return 0.0f;
        const float* v = channel == 0 ? values.drift0 : values.drift1;
        return channels[(size_t) channel].driftValue = v[i * values.stride];
    }
};
} // namespace

void TapeMachine::modulateChunk (int n, bool blockStart, bool stereo, const SourceValues* given)
{
    // Once every smoothed value sits exactly on its target, a smoothing step gives the same
    // value again (target + 0 * coefficient), so a steady chunk skips the steps. A target of
    // -0 is left out: a step from it gives +0.
    const auto settled = [] (const SmoothedTapeValue& v) {
        return std::bit_cast<std::uint32_t> (v.value) == std::bit_cast<std::uint32_t> (v.target)
               && std::bit_cast<std::uint32_t> (v.target) != 0x80000000u;
    };
    const bool steady = settled (delay) && settled (depth) && settled (wow) && settled (flutter) && settled (gain)
                        && settled (pan) && settled (spread) && settled (lowCutMix) && settled (highCutMix)
                        && settled (driveMix);
    steadyChunk = steady;
    if (given != nullptr)
    {
        GivenSources sources { channels, *given };
        if (steady)
            modulate<true> (n, blockStart, stereo, sources);
        else
            modulate<false> (n, blockStart, stereo, sources);
    }
    else if (steady && ! stereo)
    {
        modulateOneChannel (n, blockStart);
    }
    else
    {
        OwnSources sources { channels, sampleRate };
        if (steady)
            modulate<true> (n, blockStart, stereo, sources);
        else
            modulate<false> (n, blockStart, stereo, sources);
    }
}

template <bool steady, typename Sources>
void TapeMachine::modulate (int n, bool blockStart, bool stereo, Sources& sources)
{
    // First every modulation source for the whole chunk, then each channel's delay, shaper and
    // filters in a loop of its own: a channel's samples then overlap in the pipeline instead of
    // each one waiting behind the modulation arithmetic of the next.
    const float c = static_cast<float> (sampleRate * 0.001);
    auto& lane = scratch;
    // Local copies for the loop: the stores into the chunk's arrays cannot then be taken for
    // stores into the smoothed values or the oscillator, which stay in registers.
    SmoothedTapeValue delayNow = delay, depthNow = depth, wowNow = wow, flutterNow = flutter, gainNow = gain,
                      panNow = pan, spreadNow = spread, lowCutMixNow = lowCutMix, highCutMixNow = highCutMix,
                      driveMixNow = driveMix;
    TapeOscillator osc = oscillator;
    const float rateHz = settings.rateHz;
    const int shape = settings.shape;

    if constexpr (steady)
    {
        std::fill_n (lane.gain.begin(), n, gainNow.value);
        std::fill_n (lane.pan.begin(), n, panNow.value);
        std::fill_n (lane.lowMix.begin(), n, lowCutMixNow.value);
        std::fill_n (lane.highMix.begin(), n, highCutMixNow.value);
        std::fill_n (lane.driveMix.begin(), n, driveMixNow.value);
    }

    for (int i = 0; i < n; ++i)
    {
        if constexpr (! steady)
        {
            delayNow.next();
            depthNow.next();
            wowNow.next();
            flutterNow.next();
            lane.gain[i] = gainNow.next();
            lane.pan[i] = panNow.next();
            spreadNow.next();
            lane.lowMix[i] = lowCutMixNow.next();
            lane.highMix[i] = highCutMixNow.next();
            lane.driveMix[i] = driveMixNow.next();
        }

        // A source whose amount is exactly 0 this sample still steps its state, so the
        // modulation that follows is the same, but skips computing a value that adds nothing.
        const bool needOscillator = depthNow.value != 0.0f;
        const bool needWow = wowNow.value != 0.0f;
        const bool needFlutter = flutterNow.value != 0.0f;

        float oscLeft = 0.0f, oscRight = 0.0f;
        if (needOscillator)
            osc.advance (rateHz, shape, spreadNow.value, oscLeft, oscRight);
        else
            osc.advanceSilently (rateHz, shape);

        const float f0 = sources.flutter (0, i, needFlutter);
        const float d0 = sources.drift (0, i, needWow);
        lane.delay0[i] = std::max (0.0f, (d0 * wowNow.value * 1.5f + depthNow.value * oscLeft + f0 * flutterNow.value * 0.12f
                                          + delayNow.value) * c);

        if (stereo)
        {
            const float d1 = sources.drift (1, i, needWow);
            const float f1 = sources.flutter (1, i, needFlutter);
            const float k = spreadNow.value;
            lane.delay1[i] = std::max (0.0f, (((1.0f - k) * d0 + k * d1) * wowNow.value * 1.5f + depthNow.value * oscRight
                                              + ((1.0f - k) * f0 + k * f1) * flutterNow.value * 0.12f + delayNow.value) * c);
        }
    }

    delay = delayNow;
    depth = depthNow;
    wow = wowNow;
    flutter = flutterNow;
    gain = gainNow;
    pan = panNow;
    spread = spreadNow;
    lowCutMix = lowCutMixNow;
    highCutMix = highCutMixNow;
    driveMix = driveMixNow;
    oscillator = osc;

    if (blockStart)
        firstDelaySamples = lane.delay0[0];
    lastDelaySamples = lane.delay0[n - 1];
}

void TapeMachine::modulateOneChannel (int n, bool blockStart)
{
    static_assert (chunkSize <= TapeSaturator::maxRun && chunkSize <= WowFlutterLfo::maxRun && chunkSize <= TapeChannel::maxRun
                       && chunkSize % 4 == 0,
                   "a chunk fits every run buffer in whole vectors");
    using tape_math::Float4;
    auto& lane = scratch;
    auto& channel = channels[0];
    const float c = static_cast<float> (sampleRate * 0.001);

    // A steady chunk's mixes and gain are read from their first entry only; the pan, which the
    // output pass reads per sample, fills its row.
    lane.gain[0] = gain.value;
    lane.lowMix[0] = lowCutMix.value;
    lane.highMix[0] = highCutMix.value;
    lane.driveMix[0] = driveMix.value;
    std::fill_n (lane.pan.begin(), n, pan.value);

    const float wowAmount = wow.value, depthAmount = depth.value, flutterAmount = flutter.value, delayMs = delay.value;
    const auto delayFrom = [&] (auto d0, auto oscLeft, auto f0) {
        const auto v = (d0 * wowAmount * 1.5f + depthAmount * oscLeft + f0 * flutterAmount * 0.12f + delayMs) * c;
        using V = decltype (v);
        return V {} < v ? v : V {}; // std::max (0.0f, v)
    };

    // The three sources keep no state in common, so each runs through the chunk by itself; one
    // whose amount is exactly 0 steps its state and gives 0, as in modulate().
    alignas (16) std::array<float, chunkSize> osc, flutterValues, driftValues;
    TapeOscillator sine = oscillator;
    if (depthAmount != 0.0f && flutterAmount != 0.0f && sine.beginSineRun (settings.rateHz, settings.shape))
    {
        // A steady sine and the flutter, both heard: their steps wait each on its own last one,
        // so they share one loop and overlap; the sines and the delays then go four at a time.
        WowFlutterLfo lfo = channel.wowFlutter;
        alignas (16) std::array<float, chunkSize> phaseA, phaseB, noise, gainValues;
        const auto keep = [&] (int i) {
            phaseA[(size_t) i] = lfo.phaseA;
            phaseB[(size_t) i] = lfo.phaseB;
            noise[(size_t) i] = lfo.noise2;
            gainValues[(size_t) i] = lfo.gain;
        };
        // Stretches in which no phase wraps or turns take their steps without those tests.
        const auto run = [&] (auto&& step) {
            for (int i = 0; i < n;)
            {
                const int calm = std::min (sine.sineStepsWithinHalf (n - i), lfo.stepsWithinTurn (n - i));
                for (const int end = i + calm; i < end; ++i)
                {
                    osc[(size_t) i] = sine.nextSinePhaseWithinHalf();
                    step (i, std::false_type {});
                    keep (i);
                }
                if (i < n)
                {
                    osc[(size_t) i] = sine.nextSinePhase();
                    step (i, std::true_type {});
                    keep (i);
                    ++i;
                }
            }
        };
        auto& drawn = flutterWords;
        if (drawn.count >= 2 * n && drawn.from == lfo.state)
        {
            // The words drawn already, their draws four steps at a time; the steps then wait
            // only on their filters.
            alignas (16) std::array<float, chunkSize> noiseDraws, gainDraws;
            for (int i = 0; i < n; i += 4)
            {
                tape_math::Bits4 first, second;
                std::memcpy (&first, drawn.words.data() + 2 * i, sizeof first);
                std::memcpy (&second, drawn.words.data() + 2 * i + 4, sizeof second);
                const auto [noiseDraw, gainDraw] = WowFlutterLfo::drawsFrom (
                    (tape_math::Bits4) _mm_shuffle_ps ((__m128) first, (__m128) second, _MM_SHUFFLE (2, 0, 2, 0)),
                    (tape_math::Bits4) _mm_shuffle_ps ((__m128) first, (__m128) second, _MM_SHUFFLE (3, 1, 3, 1)));
                tape_vectors::store (noiseDraws.data() + i, noiseDraw);
                tape_vectors::store (gainDraws.data() + i, gainDraw);
            }
            run ([&] (int i, auto mayTurn) { lfo.stepWith<decltype (mayTurn)::value> (noiseDraws[(size_t) i], gainDraws[(size_t) i]); });
            lfo.state = drawn.words[(size_t) (2 * n - 1)];
        }
        else
            run ([&] (int, auto mayTurn) { lfo.step<decltype (mayTurn)::value>(); });
        drawn.count = 0;
        oscillator = sine;
        channel.wowFlutter = lfo;
        if (wowAmount != 0.0f)
            channel.stepDriftRun (sampleRate, driftValues.data(), n);
        else
        {
            for (int i = 0; i < n; ++i)
                channel.stepDriftSilently (sampleRate);
            std::fill_n (driftValues.begin(), n, 0.0f);
        }
        // Whole vectors: the lanes past n repeat the last sample's values.
        const int whole = (n + 3) & ~3;
        for (int i = n; i < whole; ++i)
            for (auto* values : { &osc, &phaseA, &phaseB, &noise, &gainValues, &driftValues })
                (*values)[(size_t) i] = (*values)[(size_t) n - 1];
        Float4 f {};
        for (int i = 0; i < whole; i += 4)
        {
            using tape_vectors::load;
            f = WowFlutterLfo::valueFrom (load (phaseA.data() + i), load (phaseB.data() + i), load (noise.data() + i),
                                          load (gainValues.data() + i));
            tape_vectors::store (lane.delay0.data() + i,
                                 delayFrom (load (driftValues.data() + i), tape_math::sinTurnsOfPhase (load (osc.data() + i)), f));
        }
        channel.wowFlutterValue = f[(n - 1) & 3];
        if (blockStart)
            firstDelaySamples = lane.delay0[0];
        lastDelaySamples = lane.delay0[(size_t) n - 1];
        return;
    }

    if (depthAmount != 0.0f)
        oscillator.advanceLeftRun (settings.rateHz, settings.shape, spread.value, osc.data(), n);
    else
    {
        for (int i = 0; i < n; ++i)
            oscillator.advanceSilently (settings.rateHz, settings.shape);
        std::fill_n (osc.begin(), n, 0.0f);
    }
    if (flutter.value != 0.0f)
    {
        channel.wowFlutter.nextRun (flutterValues.data(), n);
        channel.wowFlutterValue = flutterValues[(size_t) n - 1];
    }
    else
    {
        for (int i = 0; i < n; ++i)
            channel.wowFlutter.advanceSilently();
        std::fill_n (flutterValues.begin(), n, 0.0f);
    }
    if (wow.value != 0.0f)
        channel.stepDriftRun (sampleRate, driftValues.data(), n);
    else
    {
        for (int i = 0; i < n; ++i)
            channel.stepDriftSilently (sampleRate);
        std::fill_n (driftValues.begin(), n, 0.0f);
    }

    int i = 0;
    for (; i + 4 <= n; i += 4)
        tape_vectors::store (lane.delay0.data() + i,
                             delayFrom (tape_vectors::load (driftValues.data() + i), tape_vectors::load (osc.data() + i),
                                        tape_vectors::load (flutterValues.data() + i)));
    for (; i < n; ++i)
        lane.delay0[(size_t) i] = delayFrom (driftValues[(size_t) i], osc[(size_t) i], flutterValues[(size_t) i]);

    if (blockStart)
        firstDelaySamples = lane.delay0[0];
    lastDelaySamples = lane.delay0[(size_t) n - 1];
}

template <bool drive, bool steady>
void TapeMachine::filterOneChannel (const float* dry, const float* wet, int n)
{
    auto& lane = scratch;
    auto& channel = channels[0];
    // Local copies keep the filters' states in registers through the chunk; a steady chunk's
    // mixes and gain, the same at every sample, stay there too.
    Biquad driveLowPassNow = channel.driveLowPass, driveBellNow = channel.driveBell, lowCutNow = channel.lowCut,
           highCutNow = channel.highCut;
    const float steadyAmount = lane.driveMix[0], steadyLow = lane.lowMix[0], steadyHigh = lane.highMix[0],
                steadyGain = lane.gain[0];
    const bool steadyFull = steadyAmount > 0.9999f;
    for (int i = 0; i < n; ++i)
    {
        const auto at = [i] (const std::array<float, chunkSize>& values, float steadyValue) {
            if constexpr (steady)
                return steadyValue;
            else
                return values[(size_t) i];
        };
        float e = dry[i];
        if constexpr (drive)
        {
            const float d = dry[i];
            e = driveBellNow.process (d + driveLowPassNow.process (wet[i] - d));
            const float amount = at (lane.driveMix, steadyAmount);
            if (steady ? ! steadyFull : ! (amount > 0.9999f))
                e = d + (e - d) * amount;
        }
        const float g = e + (lowCutNow.process (e) - e) * at (lane.lowMix, steadyLow);
        lane.out0[(size_t) i] = (g + (highCutNow.process (g) - g) * at (lane.highMix, steadyHigh)) * at (lane.gain, steadyGain);
    }
    channel.driveLowPass = driveLowPassNow;
    channel.driveBell = driveBellNow;
    channel.lowCut = lowCutNow;
    channel.highCut = highCutNow;
}

void TapeMachine::filterDriveChain (const float* dry, const float* reads, int n)
{
    using tape_math::Float4;
    using tape_math::Int4;
    auto& lane = scratch;
    auto& channel = channels[0];
    // The drive's low-pass and bell and the two cuts filter one after another, each waiting on
    // the one before; as a wavefront they run as the four lanes of one vector section, each
    // lane on its own sample: at step t lane 0 (the low-pass) filters sample t, lane 2 (the
    // bell) sample t - 1, lane 3 (the low cut) sample t - 2 and lane 1 (the high cut) sample
    // t - 4. The high cut lags a step more so that the low cut's mix into it is worked out a
    // step ahead, off the path from one step to the next, and the lanes lie so that one shuffle
    // moves each output on to the next filter. Each lane does the scalar chain's operations in
    // its order, so the samples are the same.
    Biquad* const sections[4] = { &channel.driveLowPass, &channel.highCut, &channel.driveBell, &channel.lowCut };
    tape_vectors::Biquad4 chain;
    chain.load ([&] (int l) -> const Biquad& { return *sections[l]; });
    constexpr int depth = 4; // the high cut's lag
    const Int4 lag = { 0, depth, 1, 2 };

    // The wavefront waits on its last step all the way, while the shaper's output filter waits
    // on nothing of the wavefront's: in one loop, the output a group of four ahead, the one fills
    // the time the other spends waiting.
    TapeSaturator::Stages shaper;
    const auto shaperConstants = shaper.begin (channel.saturator, reads, n, driveGain, driveBias, driveOffset, driveNorm);
    shaper.shape (n, shaperConstants);

    // What each step adds to the outputs moved on from the steps before: wet - dry into the
    // low-pass, dry into the bell and -0 (which changes no value) into both cuts. dry holds
    // whole vectors up to n + depth, dry[-1] included; past the chunk the shaped values are taken
    // as 0. The values outside the chunk feed only lanes whose results are dropped.
    alignas (16) std::array<Float4, chunkSize + depth> feed;
    const __m128 negativeZeros = _mm_set1_ps (-0.0f);
    const auto feedGroup = [&] (int t) {
        const Float4 wet = t < n ? shaper.output (t, shaperConstants) : Float4 {};
        const __m128 u = (__m128) (wet - tape_vectors::load (dry + t));
        const __m128 before = (__m128) tape_vectors::load (dry + t - 1);
        const __m128 low = _mm_unpacklo_ps (u, before), high = _mm_unpackhi_ps (u, before);
        feed[(size_t) t] = (Float4) _mm_unpacklo_ps (low, negativeZeros);
        feed[(size_t) t + 1] = (Float4) _mm_unpackhi_ps (low, negativeZeros);
        feed[(size_t) t + 2] = (Float4) _mm_unpacklo_ps (high, negativeZeros);
        feed[(size_t) t + 3] = (Float4) _mm_unpackhi_ps (high, negativeZeros);
    };

    const Float4 mix = { 0.0f, lane.highMix[0], 0.0f, lane.lowMix[0] };
    const float gain = lane.gain[0];

    // The last step's outputs, and its and the step before's mixes: lane 3 holds the low cut's
    // output mixed into its input, lane 1 the high cut's.
    Float4 y {}, z {}, zBefore {};
    const auto step = [&] (int t, auto masked) {
        // { -0, the low cut's mix of two steps before, the low-pass's and the bell's last outputs }
        const __m128 held = _mm_shuffle_ps (negativeZeros, (__m128) zBefore, _MM_SHUFFLE (3, 3, 0, 0));
        const Float4 x = (Float4) _mm_shuffle_ps (held, (__m128) y, _MM_SHUFFLE (2, 0, 2, 0)) + feed[(size_t) t];
        const Float4 z1 = chain.z1, z2 = chain.z2;
        const Float4 out = chain.process (x);
        if constexpr (decltype (masked)::value)
        {
            const Int4 sample = (Int4 {} + t) - lag;
            const Int4 inChunk = (sample >= 0) & (sample < n);
            chain.z1 = inChunk ? chain.z1 : z1;
            chain.z2 = inChunk ? chain.z2 : z2;
        }
        zBefore = z;
        z = x + (out - x) * mix;
        y = out;
        if (! decltype (masked)::value || (t >= depth && t < n + depth))
            lane.out0[(size_t) (t - depth)] = z[1] * gain;
    };
    // The flutter's words for a next chunk as long as this one, two beside each step, where
    // the modulation takes them.
    auto& drawn = flutterWords;
    const bool drawAhead = this->depth.value != 0.0f && flutter.value != 0.0f;
    std::uint32_t word = drawn.from = channel.wowFlutter.state;
    const auto draw = [&] (int t) {
        drawn.words[(size_t) (2 * t)] = tape_random::step (word);
        drawn.words[(size_t) (2 * t + 1)] = tape_random::step (word);
    };

    // Groups of four steps; those reaching outside the chunk take the masked step.
    const int steps = n + depth, whole = std::max (depth, n);
    feedGroup (0);
    for (int t = 0; t < steps; t += 4)
    {
        if (t + 4 < steps)
            feedGroup (t + 4);
        if (t >= depth && t + 4 <= whole)
            for (int k = 0; k < 4; ++k)
            {
                step (t + k, std::false_type {});
                if (drawAhead)
                    draw (t + k);
            }
        else
            for (int k = 0; k < 4 && t + k < steps; ++k)
            {
                step (t + k, std::true_type {});
                if (drawAhead && t + k < n)
                    draw (t + k);
            }
    }
    drawn.count = drawAhead ? 2 * n : 0;

    shaper.end (channel.saturator, n);
    for (int l = 0; l < 4; ++l)
        chain.storeState (*sections[l], l);
}

void TapeMachine::renderOneChannel (const float* in0, int n)
{
    using tape_math::Float4;
    auto& lane = scratch;
    auto& channel = channels[0];

    bool anyDrive = false, allDrive = true;
    for (int i = 0; i < (steadyChunk ? 1 : n); ++i)
    {
        const bool on = ! (lane.driveMix[(size_t) i] < 1.0e-4f);
        anyDrive = anyDrive || on;
        allDrive = allDrive && on;
    }
    // Whole vectors here and below: the lanes past n take values left by an earlier chunk, and
    // their results are never used (here they can only make the test stricter).
    Float4 longest {}, shortest = Float4 {} + 1.0f;
    for (int i = 0; i < n; i += 4)
    {
        const Float4 d = tape_vectors::load (lane.delay0.data() + i);
        longest = longest < d ? d : longest;
        shortest = d < shortest ? d : shortest;
    }
    // When every read of the chunk lies behind every write of it, the whole chunk's input can go
    // into the line first and the reads then run four at a time.
    const float limit = static_cast<float> (channel.mask - (readOffsetSamples + n + 2));
    const bool writeFirst = ! (longest[0] >= limit || longest[1] >= limit || longest[2] >= limit || longest[3] >= limit);
    if ((anyDrive && ! allDrive) || ! writeFirst)
    {
        for (int i = 0; i < n; ++i)
        {
            const auto k = (size_t) (steadyChunk ? 0 : i);
            lane.out0[(size_t) i] = processChannelSample (channel, in0[i], lane.delay0[(size_t) i], lane.lowMix[k],
                                                          lane.highMix[k], lane.driveMix[k])
                                    * lane.gain[k];
        }
        return;
    }

    const int startIndex = channel.writeIndex;
    {
        // TapeChannel::write for the whole chunk, in at most two stretches of the line.
        const int first = (startIndex + 1) & channel.mask;
        const int stretch = std::min (n, channel.mask + 1 - first);
        float* samples = channel.delayBuffer.data();
        for (int i = 0; i < stretch; ++i)
            samples[first + i] = in0[i];
        for (int i = stretch; i < n; ++i)
            samples[i - stretch] = in0[i];
        channel.writeIndex = (startIndex + n) & channel.mask;
    }

    const tape_vectors::Line4 line { channel.delayBuffer.data(), channel.mask, Float4 {} + static_cast<float> (channel.mask - 4) };
    const float offset = static_cast<float> (readOffsetSamples);
    // Room around the chunk for filterDriveChain: one sample before it, a vector and more after.
    alignas (16) std::array<float, 4 + chunkSize + 8> dryRoom, wetRoom;
    float* const dry = dryRoom.data() + 4;
    float* const wet = wetRoom.data() + 4;
    dry[-1] = 0.0f;
    std::fill (dry + n, dry + n + 8, 0.0f);
    std::fill (wet + n, wet + n + 8, 0.0f);
    // The dry reads lie the offset back, and so never at the newest sample; the wet ones only
    // where a delay of the chunk is below one sample (a NaN lane here takes the general read).
    const bool wetAtLeastOne = tape_vectors::laneBits (shortest >= 1.0f) == 15;
    const auto readRun = [&] (auto wetWholeAtLeastOne) {
        for (int i = 0; i < n; i += 4)
        {
            const Float4 d = tape_vectors::load (lane.delay0.data() + i);
            tape_vectors::store (dry + i, line.readHermite<true> (startIndex + 1 + i, d + offset));
            if (allDrive)
                tape_vectors::store (wet + i, line.readHermite<decltype (wetWholeAtLeastOne)::value> (startIndex + 1 + i, d));
        }
    };
    if (wetAtLeastOne)
        readRun (std::true_type {});
    else
        readRun (std::false_type {});

    if (allDrive)
    {
        if (! channel.driveActive)
        {
            channel.saturator.reset();
            channel.driveLowPass.clearState();
            channel.driveBell.clearState();
            channel.driveActive = true;
        }
        if (steadyChunk && lane.driveMix[0] > 0.9999f)
            filterDriveChain (dry, wet, n);
        else
        {
            channel.saturator.processRun (wet, wet, n, driveGain, driveBias, driveOffset, driveNorm);
            if (steadyChunk)
                filterOneChannel<true, true> (dry, wet, n);
            else
                filterOneChannel<true, false> (dry, wet, n);
        }
    }
    else
    {
        channel.driveActive = false;
        if (steadyChunk)
            filterOneChannel<false, true> (dry, nullptr, n);
        else
            filterOneChannel<false, false> (dry, nullptr, n);
    }
}

void TapeMachine::renderChunk (const float* in0, const float* in1, int n)
{
    if (in1 == nullptr)
    {
        renderOneChannel (in0, n);
        return;
    }
    auto& lane = scratch;
    for (int i = 0; i < n; ++i)
        lane.out0[i] = processChannelSample (channels[0], in0[i], lane.delay0[i], lane.lowMix[i], lane.highMix[i],
                                             lane.driveMix[i])
                       * lane.gain[i];

    if (in1 != nullptr)
        for (int i = 0; i < n; ++i)
            lane.out1[i] = processChannelSample (channels[1], in1[i], lane.delay1[i], lane.lowMix[i], lane.highMix[i],
                                                 lane.driveMix[i])
                           * lane.gain[i];
}

void TapeMachine::emitChunk (float* out0, float* out1, int n, bool stereo, bool monoToStereo)
{
    auto& lane = scratch;
    if (stereo)
    {
        for (int i = 0; i < n; ++i)
        {
            const float h = lane.pan[i];
            float gl = 1.0f, gr = 1.0f;
            if (std::abs (h) > 1.0e-6f)
            {
                updatePanAngle (h);
                gl = panCos * 1.4142135f;
                gr = panSin * 1.4142135f;
            }
            out0[i] += gl * lane.out0[i];
            out1[i] += gr * lane.out1[i];
        }
    }
    else if (monoToStereo)
    {
        for (int i = 0; i < n; ++i)
        {
            const float h = lane.pan[i];
            const float y0 = lane.out0[i];
            if (h <= -0.99999f)
                out0[i] += y0;
            else if (h >= 0.99999f)
                out1[i] += y0;
            else
            {
                updatePanAngle (h);
                out0[i] += panCos * y0;
                out1[i] += panSin * y0;
            }
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
            out0[i] += lane.out0[i];
    }
}
