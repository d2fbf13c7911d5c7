#include "plugins/orlenby/engine/Compressor.h"
#include "plugins/orlenby/engine/EngineMath.h"

#include "shared/effects/LibraryFloats.h"
#include "shared/tape/TapeMath.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <emmintrin.h>

using orlenby_math::twoPi;

void Compressor::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    amount.rest (0.0f);
    amount.setLengthForRate (sampleRate);
    mix.rest (1.0f);
    mix.setLengthForRate (sampleRate);

    attackSlowCoeff = attackCoeff = (float) (1.0 - std::exp (-1.0 / (0.01 * sampleRate)));
    attackFastCoeff = (float) (1.0 - std::exp (-1.0 / (0.002 * sampleRate)));
    programCoeff = (float) (1.0 - std::exp (-1.0 / (2.0 * sampleRate)));
    makeupCoeff = (float) (1.0 - std::exp (-1.0 / (0.6 * sampleRate)));
    levelCoeff = (float) (1.0 - std::exp (-1.0 / (0.05 * sampleRate)));
    designHighPass (detector, sampleRate, 100.0, 0.707);

    const float dcCoeff = (float) (1.0 - std::exp (-twoPi * std::min (0.49 * sampleRate, 8.0) / sampleRate));
    for (auto& dc : dcBlock)
        dc.coefficient = dcCoeff;

    // The attack coefficients belong to this rate now: recompute the amount values on first use.
    lastAmount = -1.0f;
    clearState();
}

void Compressor::clearState()
{
    gainDb = program = makeupDb = level = 0.0f;
    detector.clearState();
    for (auto& dc : dcBlock)
        dc.state = 0.0f;
    gainReductionDb = 0.0f;
}

void Compressor::updateAmountValues (float c)
{
    lastAmount = c;
    const float g = std::pow (std::clamp ((c - 0.35f) / 0.65f, 0.0f, 1.0f), 0.85f);
    const float h = 1.0f - (1.0f - c) * (1.0f - c);
    thresholdDb = -10.0f - 16.0f * h - 8.0f * g;
    ratio = 1.6f + 2.6f * h + 6.0f * g;
    saturation = 0.15f * h + 0.2f * g;
    kneeDb = 12.0f - 8.0f * g;
    floorDb = -14.0f - 8.0f * g;
    makeupScale = 1.0f + 0.3f * g;
    releaseScale = 1.0f - 0.85f * g;
    attackCoeff = attackSlowCoeff + (attackFastCoeff - attackSlowCoeff) * g;
}

void Compressor::updateLevels()
{
    levelsThreshold = thresholdDb;
    levelsKnee = kneeDb;

    // A relative margin of 1e-4 is almost 1e-3 dB, far beyond what the single-precision
    // logarithm and its scaling can be off by, so the shortcut never flips a decision.
    const auto level = [] (double db) { return std::pow (10.0, db / 20.0); };
    const double kneeStart = level ((double) thresholdDb - 0.5 * (double) kneeDb);
    const double gate = level ((double) thresholdDb - 20.0);
    surelyBelowKnee = (float) (kneeStart * (1.0 - 1.0e-4));
    surelyBelowGate = (float) (gate * (1.0 - 1.0e-4));
    surelyAboveGate = (float) (gate * (1.0 + 1.0e-4));
}

float Compressor::releaseExponential (float x) noexcept
{
    if (! (x > -0x1p-8f && x < 0.0f))
        return std::exp (x);

    // e^x lies in (0.996, 1) here, where floats are 2^-24 apart; the series to x^5, worked in
    // double, is within about 4e-16 of it.
    const double d = x;
    const double d2 = d * d;
    const double e = (1.0 + d) + d2 * ((0.5 + d * (1.0 / 6.0)) + d2 * (1.0 / 24.0 + d * (1.0 / 120.0)));

    // The library rounds a value within a thousandth of a step of e^x, so where e^x lies further
    // than a hundredth of a step from halfway between two floats both round to the same one;
    // nearer, the library decides (about one argument in fifty).
    const double steps = e * 16777216.0;
    const double shifter = 6755399441055744.0; // 1.5 x 2^52: adding it rounds to a whole number
    const double offset = steps - ((steps + shifter) - shifter);
    if (std::abs (offset) > 0.49)
        return std::exp (x);
    return (float) e;
}

void Compressor::log10sInPlace (float* x, int n) noexcept
{
    tolvane::libraryFloats::log10sInPlace (x, n);
}

void Compressor::powersOf10InPlace (float* x, int n) noexcept
{
    tolvane::libraryFloats::powersOf10InPlace (x, n);
}

Compressor::ReleaseSpan Compressor::releaseSpan (float coefficient) noexcept
{
    // 1 - c is the exponential's float e, a whole number k of steps of 2^-24 below 1 in the
    // range the series serves. Where e^x lies more than 0.02 of a step inside e's own rounding
    // interval, the series lies within 0.49 of a step of e and releaseExponential gives e
    // without the library. ln (1 - u) = -(u + u^2 / 2 + u^3 / 3 + ...): for u up to 2^-8 the terms
    // left out come to less than a thousandth of a step.
    const double k = (double) coefficient * 16777216.0;
    if (! (k >= 0.0 && k < 65536.0))
        return { 0.0, 0.0 }; // no span: every argument works its coefficient out
    const auto lnOneLess = [] (double u) { return -(u + u * u * (0.5 + u * (1.0 / 3.0))); };
    return { std::max (lnOneLess ((k + 0.48) * 0x1p-24), -0x1p-8), std::min (lnOneLess ((k - 0.48) * 0x1p-24), 0.0) };
}

void Compressor::process (float* const* channels, int numChannels, int numSamples)
{
    if (amount.remaining <= 0 && amount.value == 0.0f)
    {
        if (gainDb != 0.0f)
            clearState();
        gainReductionDb = 0.0f;
        mix.stepBlock (numSamples);
        return;
    }

    if (amount.remaining > 0)
    {
        processRamping (channels, numChannels, numSamples);
        return;
    }

    if (amount.value != lastAmount)
        updateAmountValues (amount.value);
    if (thresholdDb != levelsThreshold || kneeDb != levelsKnee)
        updateLevels();

    processSteady (channels, numChannels, numSamples);
}

// With the amount at rest every setting holds through the call, so a sample's work splits into
// three parts that each hang on one recursion: the detector with its level follower, the gain's
// ballistics with the program and makeup trackers, and the channels' DC followers. They run as a
// pipeline of chunks, one loop taking the detector of a chunk, the gain of the chunk before and
// the channels of the one before that, so the three recursions overlap; between loops the knee's
// logarithms and the powers of ten run for a whole chunk. Each sample's arithmetic is the one of
// processRamping, in the same order.
void Compressor::processSteady (float* const* channels, int numChannels, int numSamples)
{
    const int channelCount = std::min (numChannels, 2);
    const bool both = channelCount > 1;
    const float rate = (float) sampleRate;
    float* const left = channels[0];
    float* const right = both ? channels[1] : nullptr;
    const int chunks = (numSamples + steadyChunk - 1) / steadyChunk;
    const auto countOf = [numSamples, chunks] (int chunk)
    {
        return chunk >= 0 && chunk < chunks ? std::min (steadyChunk, numSamples - chunk * steadyChunk) : 0;
    };

    // A chunk's gate decisions and targets are read a loop after they are made, its powers a
    // loop after they are worked out: two rows each, by the chunk's parity.
    bool gateOpenRows[2][steadyChunk];
    float targetRows[2][steadyChunk];
    alignas (16) float powerRows[2][steadyChunk];
    int loud[steadyChunk];
    alignas (16) float loudLogs[steadyChunk];
    int louder = 0;

    // The detector and the level follower after it; the makeup holds through pauses instead of
    // following the released gain. Every state in locals: the channels' stores could alias the
    // members. Noise puts samples on either side of the knee at random: the ones that need their
    // logarithm are gathered as they are detected, so neither side is a branch to guess.
    const float gateDb = thresholdDb - 20.0f;
    Biquad detecting = detector;
    float follower = level;
    const float belowKnee = surelyBelowKnee;
    const auto detect = [&] (const float* a, const float* b, int i, bool* gateOpen, float* target)
    {
        const float d = b != nullptr ? (a[i] + b[i]) * 0.5f : a[i];
        const float detected = std::abs (detecting.process (d));
        follower += (detected - follower) * levelCoeff;
        const float heard = follower + 1.0e-9f;
        gateOpen[i] = heard > surelyAboveGate || (heard >= surelyBelowGate && 20.0f * std::log10 (heard) > gateDb);
        target[i] = 0.0f; // below the knee: no reduction
        loud[louder] = i;
        loudLogs[louder] = detected + 1.0e-9f;
        louder += detected + 1.0e-9f >= belowKnee ? 1 : 0;
    };

    const float slope = 1.0f / ratio - 1.0f;
    const float halfKnee = kneeDb * 0.5f;
    const float twoKnee = 2.0f * kneeDb;
    const auto knee = [&] (float* target)
    {
        log10sInPlace (loudLogs, louder);
        const int fours = (louder + 3) & ~3;
        std::fill (loudLogs + louder, loudLogs + fours, 0.0f);
        const __m128 slopes = _mm_set1_ps (slope), halfKnees = _mm_set1_ps (halfKnee), twoKnees = _mm_set1_ps (twoKnee);
        for (int j = 0; j < fours; j += 4)
        {
            const __m128 over = _mm_sub_ps (_mm_mul_ps (_mm_set1_ps (20.0f), _mm_load_ps (loudLogs + j)), _mm_set1_ps (thresholdDb));
            // Which part of the curve a sample is on is as random: both are worked and one picked
            // by masks, four samples at a time.
            const __m128 shifted = _mm_add_ps (over, halfKnees);
            const __m128 kneeGain = _mm_div_ps (_mm_mul_ps (_mm_mul_ps (slopes, shifted), shifted), twoKnees);
            const __m128 line = _mm_mul_ps (slopes, over);
            const __m128 inKnee = _mm_cmplt_ps (over, halfKnees);
            const __m128 underKnee = _mm_cmple_ps (over, _mm_set1_ps (-halfKnee));
            const __m128 gc = _mm_andnot_ps (underKnee, _mm_or_ps (_mm_and_ps (inKnee, kneeGain), _mm_andnot_ps (inKnee, line)));
            alignas (16) float gains[4];
            _mm_store_ps (gains, _mm_max_ps (_mm_set1_ps (floorDb), gc)); // std::max (gc, floorDb), NaN kept as std::max keeps it
            for (int k = 0; k < std::min (4, louder - j); ++k)
                target[loud[j + k]] = gains[k];
        }
        louder = 0;
    };

    // The release coefficient hangs on the program tracker, which follows the gain, so working it
    // out before each step would put two divisions and an exponential between one gain and the
    // next. It seldom moves from one sample to the next: its exponential's float holds for
    // every argument in a span worked out when it moves, so each step goes on with the
    // coefficient it has and checks only its argument against the span, as a branch, not a
    // select, so the next gain need not wait for it; outside the span the coefficient and its
    // span are worked out again. Attack or release is a select, as noise flips it
    // unpredictably.
    const auto argumentOf = [this, rate] (float p) { return -1.0f / ((1.4f * p * p + 0.08f) * releaseScale * rate); };
    // The gain stays in a vector register: a float moved into one with its upper lanes cleared
    // goes through an integer register and back, which the next step would wait for.
    const __m128 attack = _mm_set_ss (attackCoeff);
    __m128 gain = _mm_set_ss (gainDb);
    float tracked = program, makeup = makeupDb, deepest = 0.0f;
    __m128 coefficient = _mm_set_ss (1.0f - releaseExponential (argumentOf (tracked)));
    ReleaseSpan span = releaseSpan (_mm_cvtss_f32 (coefficient));
    const auto ballistics = [&] (int i, const float* target, const bool* gateOpen, float* power)
    {
        const __m128 gc = _mm_load_ss (target + i);
        const float x = argumentOf (tracked);
        if (! ((double) x > span.low && (double) x < span.high)) [[unlikely]]
        {
            const float c = 1.0f - releaseExponential (x);
            span = releaseSpan (c);
            coefficient = _mm_set_ss (c);
            asm volatile ("" : "+x"(coefficient));
        }
        const __m128 attacking = _mm_cmplt_ss (gc, gain);
        const __m128 step = _mm_or_ps (_mm_and_ps (attacking, attack), _mm_andnot_ps (attacking, coefficient));
        gain = _mm_add_ss (gain, _mm_mul_ss (_mm_sub_ss (gc, gain), step));
        const float g = _mm_cvtss_f32 (gain);
        tracked += (std::min (-g / 6.0f, 1.0f) - tracked) * programCoeff;
        if (gateOpen[i])
            makeup += (g - makeup) * makeupCoeff;
        deepest = std::min (deepest, g);
        power[i] = (std::min (-makeup * makeupScale, 18.0f) + g) * 0.05f;
    };

    // Both channels' DC followers as two lanes of one vector, so their recursions overlap and
    // neither state leaves its register. A moving mix steps once a sample, before the channels.
    using Float4 = tape_math::Float4;
    const bool mixMoving = mix.remaining > 0;
    const float steadyMix = mix.value;
    const bool steadyWet = steadyMix == 1.0f;
    const Float4 dcCoefficients { dcBlock[0].coefficient, dcBlock[1].coefficient, 0.0f, 0.0f };
    Float4 dcStates { dcBlock[0].state, dcBlock[1].state, 0.0f, 0.0f };
    const float amountOfSquare = saturation;
    const auto blend = [&] (float* x0, float* x1, int i, const float* power)
    {
        bool fullyWet = steadyWet;
        float m = steadyMix;
        if (mixMoving)
        {
            fullyWet = mix.remaining <= 0 && mix.value == 1.0f;
            if (! fullyWet)
                mix.stepSample();
            m = mix.value;
        }
        const Float4 x = (Float4) _mm_unpacklo_ps (_mm_load_ss (x0 + i), _mm_load_ss (x1 + i));
        const Float4 y = power[i] * x;
        const Float4 e = amountOfSquare * y * y;
        dcStates += (e - dcStates) * dcCoefficients;
        const Float4 wet = y + (e - dcStates);
        const Float4 out = fullyWet ? wet : x + (wet - x) * m;
        x0[i] = out[0];
        if (both)
            x1[i] = out[1];
    };

    // Loop s detects chunk s, steps the gain through chunk s - 1 and writes chunk s - 2.
    for (int s = 0; s < chunks + 2; ++s)
    {
        const int detectCount = countOf (s), gainCount = countOf (s - 1), blendCount = countOf (s - 2);
        const int detectStart = s * steadyChunk, gainStart = detectStart - steadyChunk, blendStart = gainStart - steadyChunk;
        const float* const d0 = left + detectStart;
        const float* const d1 = right != nullptr ? right + detectStart : nullptr;
        bool* const gateOut = gateOpenRows[s & 1];
        float* const targetOut = targetRows[s & 1];
        const bool* const gateIn = gateOpenRows[(s & 1) ^ 1];
        const float* const targetIn = targetRows[(s & 1) ^ 1];
        float* const powerOut = powerRows[(s & 1) ^ 1];
        const float* const powerIn = powerRows[s & 1];
        float* const b0 = left + blendStart;
        float* const b1 = right != nullptr ? right + blendStart : b0;

        const int all = std::min (detectCount, std::min (gainCount, blendCount));
        const int most = std::max (detectCount, std::max (gainCount, blendCount));
        int i = 0;
        for (; i < all; ++i)
        {
            detect (d0, d1, i, gateOut, targetOut);
            ballistics (i, targetIn, gateIn, powerOut);
            blend (b0, b1, i, powerIn);
        }
        for (; i < most; ++i)
        {
            if (i < detectCount)
                detect (d0, d1, i, gateOut, targetOut);
            if (i < gainCount)
                ballistics (i, targetIn, gateIn, powerOut);
            if (i < blendCount)
                blend (b0, b1, i, powerIn);
        }

        if (detectCount > 0)
            knee (targetOut);
        if (gainCount > 0)
            powersOf10InPlace (powerOut, gainCount);
    }

    detector = detecting;
    level = follower;
    gainDb = _mm_cvtss_f32 (gain);
    program = tracked;
    makeupDb = makeup;
    dcBlock[0].state = dcStates[0];
    if (both)
        dcBlock[1].state = dcStates[1];
    gainReductionDb = deepest;
}

void Compressor::processRamping (float* const* channels, int numChannels, int numSamples)
{
    const int channelCount = std::min (numChannels, 2);
    const float rate = (float) sampleRate;
    float lowest = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        amount.stepSample();
        if (amount.value != lastAmount)
            updateAmountValues (amount.value);
        if (thresholdDb != levelsThreshold || kneeDb != levelsKnee)
            updateLevels();

        const float d = channelCount > 1 ? (channels[0][i] + channels[1][i]) * 0.5f : channels[0][i];
        const float s = detector.process (d);
        const float magnitude = std::abs (s) + 1.0e-9f;

        float gc = 0.0f; // below the knee: no reduction
        if (magnitude >= surelyBelowKnee)
        {
            const float over = 20.0f * std::log10 (magnitude) - thresholdDb;
            const float slope = 1.0f / ratio - 1.0f;
            const float halfKnee = kneeDb * 0.5f;
            if (over <= -halfKnee)
                gc = 0.0f;
            else if (over < halfKnee)
                gc = slope * (over + halfKnee) * (over + halfKnee) / (2.0f * kneeDb);
            else
                gc = slope * over;
            gc = std::max (gc, floorDb);
        }

        if (gainDb > gc)
            gainDb += (gc - gainDb) * attackCoeff;
        else
            gainDb += (gc - gainDb)
                      * (1.0f - std::exp (-1.0f / ((1.4f * program * program + 0.08f) * releaseScale * rate)));

        level += (std::abs (s) - level) * levelCoeff;
        program += (std::min (-gainDb / 6.0f, 1.0f) - program) * programCoeff;

        // The makeup holds through pauses instead of following the released gain.
        const float heard = level + 1.0e-9f;
        const bool gateOpen = heard > surelyAboveGate
                              || (heard >= surelyBelowGate && 20.0f * std::log10 (heard) > thresholdDb - 20.0f);
        if (gateOpen)
            makeupDb += (gainDb - makeupDb) * makeupCoeff;

        lowest = std::min (lowest, gainDb);
        const float G = std::pow (10.0f, (std::min (-makeupDb * makeupScale, 18.0f) + gainDb) * 0.05f);

        const bool fullyWet = mix.remaining <= 0 && mix.value == 1.0f;
        if (! fullyWet)
            mix.stepSample();

        for (int c = 0; c < channelCount; ++c)
        {
            float& x = channels[c][i];
            const float y = G * x;
            const float e = saturation * y * y;
            OnePole& dc = dcBlock[c];
            dc.state += (e - dc.state) * dc.coefficient;
            const float wet = y + (e - dc.state);
            x = fullyWet ? wet : x + (wet - x) * mix.value;
        }
    }

    gainReductionDb = lowest;
}
