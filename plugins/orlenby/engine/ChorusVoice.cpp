#include "plugins/orlenby/engine/ChorusVoice.h"
#include "plugins/orlenby/engine/AccurateTanh.h"
#include "shared/tape/TapeRandom.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
constexpr double pi = 3.1415926535897932384626433832795;

// ln (133.333328): the delay spans 0.6 ms to 80 ms as the control goes from 0 to 1.
const float logDelaySpan = (float) std::log (133.333328);
const float ln10Over20 = (float) (std::log (10.0) / 20.0);

void designDcBlock (ChorusVoice::FirstOrderHighPass& hp, double F, double cornerHz)
{
    const double c = 2.0 * F * std::tan (cornerHz * pi / F);
    hp.b0 = (float) (2.0 * F / (c + 2.0 * F));
    hp.b1 = -hp.b0;
    hp.a1 = (float) ((c - 2.0 * F) / (c + 2.0 * F));
}
} // namespace

void ChorusVoice::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    depthCoeff = centreCoeff = amountCoeff = (float) (1.0 - std::exp (-1.0 / (0.02 * sampleRate)));
    riseCoeff = (float) (1.0 / (0.0025 * sampleRate));
    fallCoeff = (float) (1.0 / (0.012 * sampleRate));

    const double F = (double) (float) sampleRate;
    designDcBlock (dcBlock1, F, 15.0);
    designDcBlock (dcBlock2, F, 5.0);
    reset();
}

void ChorusVoice::reset()
{
    std::fill (std::begin (buckets), std::end (buckets), 0.0f);
    bucketIndex = 0;
    clockPhase = 0.0;
    previousInput = heldOutput = 0.0f;

    for (SvfSection* s : { &antiAlias1, &antiAlias2, &reconstruct1, &reconstruct2 })
        s->ic1 = s->ic2 = 0.0f;
    for (FirstOrderHighPass* hp : { &dcBlock1, &dcBlock2 })
        hp->x1 = hp->y1 = 0.0f;

    lfoPhase = startPhase;
    noiseState = seed;
    amount = targetAmount;
    depth = 0.1225f;
    centre = 0.6f;
    position = 0.6f;
    filterCountdown = 0;
}

void ChorusVoice::shapeInput (const float* in, float* shaped, int n)
{
    for (int i = 0; i < n; ++i)
        shaped[i] = accurateTanh (in[i] / 0.7f) * 0.7f;
}

void ChorusVoice::process (const float* in, float* out, float* amountOut, int n)
{
    constexpr int run = 256;
    float shaped[run];
    for (int start = 0; start < n; start += run)
    {
        const int count = std::min (run, n - start);
        shapeInput (in + start, shaped, count);
        processShaped (shaped, out + start, amountOut + start, count);
    }
}

void ChorusVoice::processShaped (const float* shaped, float* out, float* amountOut, int n)
{
    const float phaseStep = 1.0f / (float) sampleRate;
    const double rate = sampleRate;

    for (int i = 0; i < n; ++i)
    {
        const float tri = lfoPhase < 0.5f ? 4.0f * lfoPhase - 1.0f : 3.0f - 4.0f * lfoPhase;
        lfoPhase += phaseStep;
        if (lfoPhase >= 1.0f)
            lfoPhase -= 1.0f;

        centre += (0.6f - centre) * centreCoeff;
        depth += (0.1225f - depth) * depthCoeff;
        amount += (targetAmount - amount) * amountCoeff;

        const float control = std::clamp (centre * 1.24f - 0.12f + depth * 0.5f * tri, 0.0f, 1.0f);
        const float target = 1.0f - control;
        const float glide = target > position ? riseCoeff : fallCoeff / ((1.0f - position) * 3.0f + 1.0f);
        position += (target - position) * std::min (glide, 1.0f);

        const float l = 1.0f - position;
        const float tau = 0.0006f * std::exp (l * logDelaySpan);
        const double clockHz = 512.0 / (double) tau;
        const double ticks = clockHz / rate;

        if (--filterCountdown <= 0)
        {
            filterCountdown = 8;
            double f = std::min (0.45 * clockHz, 7500.0);
            f = std::max (f, 10.0);
            f = std::min (f, 0.48 * rate);
            const float g = (float) std::tan (pi * f / rate);
            for (SvfSection* s : { &antiAlias1, &antiAlias2, &reconstruct1, &reconstruct2 })
            {
                s->a1 = 1.0f / (1.0f + g * (g + s->k));
                s->a2 = g * s->a1;
                s->a3 = g * s->a2;
            }
        }

        const float u = antiAlias2.process (antiAlias1.process (shaped[i]));

        // Every clock tick that falls inside this sample stores the input interpolated to the
        // tick's instant and hands out the bucket written 512 ticks earlier.
        // clockPhase is never negative, so truncation is its floor.
        double edge = (double) (std::int64_t) clockPhase + 1.0;
        while (clockPhase + ticks >= edge)
        {
            heldOutput = buckets[bucketIndex];
            buckets[bucketIndex] = previousInput + (u - previousInput) * (float) ((edge - clockPhase) / ticks);
            bucketIndex = (bucketIndex + 1) & (numBuckets - 1);
            edge += 1.0;
        }
        clockPhase += ticks;
        clockPhase -= (double) (std::int64_t) clockPhase;
        previousInput = u;

        const float noise = (float) (std::int32_t) tape_random::step (noiseState) * 4.656612873077393e-10f
                            * std::exp ((24.0f * l - 80.0f) * ln10Over20);

        float w = reconstruct2.process (reconstruct1.process (heldOutput + noise));
        w += 0.8f * l; // the bias moves with the delay; only its movement survives the high-passes
        w = dcBlock1.process (w) * 0.66f;
        out[i] = dcBlock2.process (w);
        amountOut[i] = amount;
    }
}
