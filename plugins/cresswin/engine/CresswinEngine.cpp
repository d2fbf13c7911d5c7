#include "plugins/cresswin/engine/CresswinEngine.h"
#include "shared/platform/WideInstructions.h"

#include <algorithm>
#include <cmath>

namespace
{
float onePole (double sampleRate, double seconds)
{
    return (float) (1.0 - std::exp (-1.0 / (seconds * sampleRate)));
}

// Damping of the two fourth-order near-Butterworth pairs (1/0.541 and 1/1.307).
constexpr float sectionDamping[4] = { 1.8484288f, 0.7651109f, 1.8484288f, 0.7651109f };
} // namespace

CresswinEngine::CresswinEngine() = default;

void CresswinEngine::prepare (double rate)
{
    // A rate of zero would leave the clock loop below without end.
    if (! (rate > 0.0) || ! std::isfinite (rate))
        rate = 48000.0;

    sampleRate = rate;
    smoothing = onePole (rate, 0.02);
    gainS = 1.0f;
    actionS = 0.0f;
    reactionS = 0.0f;
    depthS = 0.0f;
    manualS = 0.35f;
    regenS = 0.0f;
    echoMixS = 1.0f;

    timeOnCoefficient = onePole (rate, 0.008);
    timeOffCoefficient = onePole (rate, 0.04);
    loopCoefficient = onePole (rate, 0.01);
    squareCoefficient = onePole (rate, 0.0003);
    releaseCoefficient = onePole (rate, 0.08);

    lampRise = (float) (1.0 / (0.004 * rate));
    lampFall = (float) (1.0 / (0.03 * rate));
    controlRise = (float) (1.0 / (0.0025 * rate));
    controlFall = (float) (1.0 / (0.012 * rate));

    const auto sr = (float) rate;
    designShelf (emphasis, 2500.0f, 3.2f, sr, false);
    designShelf (deEmphasis, 2500.0f, 3.2f, sr, true);
    designHighPass (highPass15, 15.0f, sr);
    designHighPass (highPass5a, 5.0f, sr);
    designHighPass (highPass5b, 5.0f, sr);

    echo.prepare (rate);
    reset();
}

void CresswinEngine::reset()
{
    ring.fill (0.0f);
    writeIndex = 0;
    clockPhase = 0.0;
    previousInput = heldOutput = 0.0f;

    for (auto& s : sections)
        s.clear();
    for (auto* f : { &emphasis, &deEmphasis, &highPass15, &highPass5a, &highPass5b })
        f->clear();

    echo.clear();
    feedbackSample = 0.0f;
    phase = 0.0f;
    limiter = 1.0f;
    lampLevel = 1.0f;
    delayControl = 0.6f;
    timeLevel = params.time ? 1.0f : 0.0f;
    loopLevel = params.loop ? 1.0f : 0.0f;
    filterCountdown = 0;
    beatIndex = barIndex = -1;
}

#if defined(TOLVANE_WIDE_COPY)
// The way into the wide copy, whose symbols the build renames apart from the portable ones.
extern "C" void cresswinWideProcess (CresswinEngine& engine, float* left, float* right, int numSamples, const HostTransport& transport)
{
    engine.processHere (left, right, numSamples, transport);
}
#elif defined(TOLVANE_WIDE_TWIN)
extern "C" void cresswin_engine_wide_cresswinWideProcess (CresswinEngine& engine, float* left, float* right, int numSamples,
                                                          const HostTransport& transport);
#endif

bool CresswinEngine::wideCopyAvailable()
{
    return tolvane::platform::wideCopyRuns (TOLVANE_WIDE_TWIN_LINKED);
}

void CresswinEngine::process (float* left, float* right, int numSamples, const HostTransport& transport)
{
#if defined(TOLVANE_WIDE_TWIN)
    if (wideInstructions)
        return cresswin_engine_wide_cresswinWideProcess (*this, left, right, numSamples, transport);
#endif
    processHere (left, right, numSamples, transport);
}

void CresswinEngine::processHere (float* left, float* right, int numSamples, const HostTransport& transport)
{
    const auto sr = sampleRate;
    const auto srf = (float) sr;
    const bool twoBuffers = left != right;

    const auto inc = (float) (0.04 * std::pow (2000.0, (double) params.rate) / sr);
    const auto quarterNotesPerSample = transport.bpm / 60.0 / sr;
    const auto denominator = transport.denominator < 2 ? 1 : transport.denominator;
    const auto barLength = std::max ((double) transport.numerator * 4.0 / denominator, 0.25);

    const bool sync = params.trig != 0 && transport.positionKnown && transport.playing;
    if (! sync)
        beatIndex = barIndex = -1;

    const auto gainTarget = std::pow (2.0f * params.inputGain, 1.6f);
    const auto depthTarget = params.depth * params.depth;
    const auto logRange = std::log (133.33333f);

    auto lowestGain = 1.0f;
    bool nonFinite = false;
    auto spaceLampValue = 0.0f, timeLampValue = 0.0f;

    for (int n = 0; n < numSamples; ++n)
    {
        if (sync)
        {
            const auto x = n * quarterNotesPerSample + transport.ppqPosition;
            std::int64_t idx;
            auto& stored = params.trig == 1 ? beatIndex : barIndex;

            if (params.trig == 1)
                idx = (std::int64_t) std::floor (x + 1e-9);
            else
                idx = (std::int64_t) std::floor ((x - transport.lastBarStart) / barLength + 1e-9)
                    + (std::int64_t) std::floor (transport.lastBarStart / barLength + 0.5);

            if (idx != stored)
            {
                // A count-in crossing negative indices mid-block is no downbeat.
                if (stored >= 0 || n == 0)
                    phase = 0.0f;
                stored = idx;
            }
        }

        const auto triangle = phase < 0.5f ? 4.0f * phase - 1.0f : 3.0f - 4.0f * phase;
        square += ((phase < 0.5f ? 1.0f : -1.0f) - square) * squareCoefficient;
        phase += inc;
        if (phase >= 1.0f)
            phase -= 1.0f;

        manualS += (params.manual - manualS) * smoothing;
        actionS += (params.action - actionS) * smoothing;
        gainS += (gainTarget - gainS) * smoothing;
        depthS += (depthTarget - depthS) * smoothing;
        regenS += (params.regenTrim - regenS) * smoothing;
        reactionS += (params.reaction - reactionS) * smoothing;
        echoMixS += (params.echoMix - echoMixS) * smoothing;

        timeLevel += ((params.time ? 1.0f : 0.0f) - timeLevel) * (params.time ? timeOnCoefficient : timeOffCoefficient);
        loopLevel += ((params.loop ? 1.0f : 0.0f) - loopLevel) * loopCoefficient;
        if (! params.loop && loopLevel < 1.0e-5f)
            loopLevel = 0.0f;

        const auto in = twoBuffers ? (left[n] + right[n]) * 0.5f : left[n];
        const auto x = in * gainS;

        // Space: the lamp rises fast and falls slowly, slower still near full light.
        const auto lfoS = params.spaceShape ? square : triangle;
        const auto lampTarget = params.space ? std::clamp (((lfoS + 1.0f) * 0.5f - 0.2f) / 0.8f, 0.0f, 1.0f) : 1.0f;
        const auto lampRate = lampTarget > lampLevel ? lampRise : lampFall / ((1.0f - lampLevel) * 3.0f + 1.0f);
        lampLevel += (lampTarget - lampLevel) * std::min (1.0f, lampRate);
        const auto resistance = 20000.0f / std::max (1.0e-4f, lampLevel);
        cellGain = 47000.0f / (std::min (4.0e6f, resistance) + 47000.0f) * 1.4255319f;
        const auto spaceOut = cellGain * x;
        spaceLampValue = params.space ? std::clamp (lampLevel, 0.0f, 1.0f) * 0.88f + 0.12f : 0.0f;

        // Time: the delay control follows Manual and the LFO with a diode-like asymmetry.
        const auto lfoT = params.timeShape ? square : triangle;
        const auto m = manualS * 1.24f - 0.12f + depthS * 0.5f * lfoT;
        const auto controlTarget = 1.0f - std::clamp (m, 0.0f, 1.0f);
        const auto controlRate = controlTarget > delayControl ? controlRise : controlFall / ((1.0f - delayControl) * 3.0f + 1.0f);
        delayControl += (controlTarget - delayControl) * std::min (1.0f, controlRate);
        const auto h = 1.0f - delayControl;

        bbdDelay = 0.0006f * std::exp (h * logRange);
        const auto clockStepsPerSample = (512.0 / (double) bbdDelay) / sr;
        timeLampValue = params.time ? h * 0.85f + 0.15f : 0.0f;

        if (--filterCountdown <= 0)
        {
            filterCountdown = 8;
            auto fc = std::min (0.45f * 512.0f / bbdDelay, 7500.0f);
            fc = fc > 0.48f * srf ? 0.48f * srf : std::max (fc, 10.0f);
            for (int s = 0; s < 4; ++s)
                sections[s].design (fc, srf, sectionDamping[s]);
        }

        const auto f = (0.96f + 0.08f * h) * (1.6f * reactionS) * (1.0f + 0.12f * regenS) * timeLevel * feedbackSample + x;

        const auto e = emphasis.process (f);
        const auto r = echo.process (e, params.echoTime, params.echoRepeats, params.echoTone, echoMixS);
        const auto d = deEmphasis.process (r);
        auto v = loopLevel > 0.0f ? f + (d - f) * loopLevel : f;

        v = 0.7f * std::tanh (v / 0.7f);
        v = sections[1].process (sections[0].process (v));

        // Each clock tick stores the input interpolated at the tick and releases the value
        // stored 512 ticks earlier.
        const auto q = clockPhase + clockStepsPerSample;
        for (auto t = std::floor (clockPhase) + 1.0; t <= q; t += 1.0)
        {
            heldOutput = ring[(size_t) writeIndex];
            ring[(size_t) writeIndex] = previousInput + (v - previousInput) * (float) ((t - clockPhase) / clockStepsPerSample);
            writeIndex = (writeIndex + 1) & 511;
        }
        clockPhase = q - std::floor (q);
        previousInput = v;

        noiseState ^= noiseState << 13;
        noiseState ^= noiseState >> 17;
        noiseState ^= noiseState << 5;
        const auto noise = (float) (std::int32_t) noiseState * (1.0f / 2147483648.0f) * std::exp ((24.0f * h - 80.0f) * (2.302585093f / 20.0f));

        auto y = sections[3].process (sections[2].process (heldOutput + noise));
        y += 0.8f * h;
        y = highPass15.process (y);
        feedbackSample = y;

        const auto wet = 1.1f * actionS * y * timeLevel + (1.0f - timeLevel) * spaceOut;
        float a, b;
        if (! params.stereo)
            a = b = (wet + spaceOut) * 0.5f;
        else
        {
            a = spaceOut;
            b = wet;
        }

        a = highPass5a.process (a);
        b = highPass5b.process (b);
        if (! std::isfinite (a + b))
            nonFinite = true;

        // Recover first, then hold the ceiling: checking before the release step would let the
        // recovered gain push a sample just past 0.944.
        const auto peak = std::max (std::abs (a), std::abs (b));
        limiter += (1.0f - limiter) * releaseCoefficient;
        if (limiter * peak > 0.944f)
            limiter = 0.944f / peak;

        lowestGain = std::min (lowestGain, limiter);
        left[n] = limiter * a;
        if (twoBuffers)
            right[n] = limiter * b;
    }

    if (numSamples <= 0)
    {
        displayValues[spaceLamp] = 0.0f;
        displayValues[timeLamp] = 0.0f;
        displayValues[limiterGain] = 1.0f;
        return;
    }

    if (nonFinite)
    {
        std::fill (left, left + numSamples, 0.0f);
        if (twoBuffers)
            std::fill (right, right + numSamples, 0.0f);
        reset();
        spaceLampValue = timeLampValue = 0.0f;
    }

    displayValues[spaceLamp] = spaceLampValue;
    displayValues[timeLamp] = timeLampValue;
    displayValues[limiterGain] = lowestGain;
    displayValues[lfoPhase] = phase;
    displayValues[delaySeconds] = bbdDelay;
    displayValues[spaceGain] = cellGain;
}
