#include "plugins/orlenby/engine/PlateReverb.h"
#include "plugins/orlenby/engine/EngineMath.h"
#include "shared/effects/EffectMath.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>

using orlenby_math::onePoleCoefficient;
using orlenby_math::twoPi;
using orlenby_math::twoPiF;

namespace
{
constexpr double referenceRate = 29761.0;

// Lengths at the reference rate, in the order of the lines (the pre-delay is 20 ms instead).
constexpr double referenceLengths[PlateReverb::numLines] = { 595, 142, 107, 379, 277, 672, 908,
                                                             4453, 3720, 4217, 3163, 1800, 2656 };

// Output taps: left from R1, R1, RD, R2, L1, LD, L2; right from L1, L1, LD, L2, R1, RD, R2.
constexpr double referenceTaps[PlateReverb::numTaps] = { 266, 2974, 1913, 1996, 1990, 187, 1066,
                                                         353, 3627, 1228, 2673, 2111, 335, 121 };

constexpr float inputDiffusion[4] = { 0.75f, 0.75f, 0.625f, 0.625f };
} // namespace

void PlateReverb::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    const double a = sampleRate / referenceRate;
    const int excursionRoom = (int) std::ceil (16.0 * a) + 2;

    for (int k = 0; k < numLines; ++k)
    {
        int capacity = (int) std::ceil (referenceLengths[k] * a) + 4;
        if (k == tankAllpassLeft || k == tankAllpassRight)
            capacity += excursionRoom;
        lines[k].prepare (capacity);
        delays[k] = std::max (1, (int) std::lround (referenceLengths[k] * sampleRate / referenceRate));
    }
    delays[preDelayLine] = (int) std::lround (0.02 * sampleRate);

    for (int k = 0; k < numTaps; ++k)
        taps[k] = std::max (1, (int) std::lround (referenceTaps[k] * sampleRate / referenceRate));

    excursion = (float) (16.0 * a);

    // Every read of a run must reach back before the run's first sample, so a stage can read
    // the whole run before writing it: before-write taps reach their delay, after-write taps
    // (the tank delays' feedback and the outputs) one less, the modulated allpasses their delay
    // less the full excursion.
    int reach = delays[preDelayLine];
    for (int k = diffuser1; k <= diffuser4; ++k)
        reach = std::min (reach, delays[k]);
    for (int k : { tankDiffuserLeft, tankDiffuserRight })
        reach = std::min (reach, delays[k]);
    for (int k : { tankDelayLeft1, tankDelayLeft2, tankDelayRight1, tankDelayRight2 })
        reach = std::min (reach, delays[k] - 1);
    for (int k : { tankAllpassLeft, tankAllpassRight })
        reach = std::min (reach, (int) ((float) delays[k] - excursion) - 1);
    for (int t : taps)
        reach = std::min (reach, t - 1);
    runLength = std::clamp (reach, 1, DelayLine::blockRoom);
    bandwidthCoeff = onePoleCoefficient (sampleRate, 9000.0);
    dampingCoeffLeft = dampingCoeffRight = onePoleCoefficient (sampleRate, 8000.0);
    lfoIncrement = (float) (1.0 / sampleRate);
    reset();
}

void PlateReverb::reset()
{
    for (auto& line : lines)
        line.clear();
    bandwidth = dampingLeft = dampingRight = 0.0f;
    feedbackLeft = feedbackRight = 0.0f;
    lfoPhase = 0.0f;
}

namespace
{
constexpr int maxRun = DelayLine::blockRoom;

// The run of values `places` behind the write index as it stood before each sample of the run:
// a pointer into the line (or into scratch where the run crosses the end of storage). No write
// of a run reaches the places its reads cover, so the pointer stays good through the run.
inline const float* tapRun (const DelayLine& line, int places, float* scratch, int count)
{
    return line.runAt (line.writeIndex - places, count, scratch);
}

void writeRun (DelayLine& line, const float* v, int count)
{
    line.appendRun (v, count);
}

using brnx::dsp::cosinesAndSines;
using slow_sines::angleSum;

// Whether every angle of the run lies within 1/64 of `from`: the angle-sum series then leave
// out less than 1e-17. Four at a time.
bool near (const float* x, int count, float from)
{
    const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 start = _mm_set1_ps (from);
    __m128 furthest = _mm_setzero_ps();
    int t = 0;
    for (; t + 4 <= count; t += 4)
        furthest = _mm_max_ps (furthest, _mm_and_ps (_mm_sub_ps (_mm_loadu_ps (x + t), start), magnitude));
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, furthest);
    bool within = lanes[0] <= 0.015625f && lanes[1] <= 0.015625f && lanes[2] <= 0.015625f && lanes[3] <= 0.015625f;
    for (; t < count; ++t)
        within = within && std::abs (x[t] - from) <= 0.015625f;
    return within;
}

template <bool withCosine>
void slowRun (const float* x, float* cosine, float* sine, int count)
{
    using brnx::dsp::Double2;
    if (count <= 0)
        return;

    auto store = [&] (int t, Double2 c, Double2 s, bool pair)
    {
        if constexpr (withCosine)
            cosine[t] = (float) c[0];
        sine[t] = (float) s[0];
        if (pair)
        {
            if constexpr (withCosine)
                cosine[t + 1] = (float) c[1];
            sine[t + 1] = (float) s[1];
        }
    };

    const float first = x[0];
    if (! near (x, count, first))
    {
        for (int t = 0; t < count; t += 2)
        {
            const bool pair = t + 1 < count;
            Double2 c, s;
            cosinesAndSines (Double2 { x[t], x[pair ? t + 1 : t] }, c, s);
            store (t, c, s, pair);
        }
        return;
    }

    Double2 ca, sa;
    cosinesAndSines (Double2 { first, first }, ca, sa);
    for (int t = 0; t < count; t += 2)
    {
        const bool pair = t + 1 < count;
        // The difference of two floats is exact in double.
        Double2 c, s;
        angleSum (Double2 { x[t], x[pair ? t + 1 : t] } - (double) first, ca, sa, c, s);
        store (t, c, s, pair);
    }
}
} // namespace

void slowCosinesAndSines (const float* x, float* cosine, float* sine, int count)
{
    slowRun<true> (x, cosine, sine, count);
}

void slowSinePairs (const float* x, const float* y, float* sineX, float* sineY, int count)
{
    using brnx::dsp::Double2;
    if (count <= 0)
        return;

    if (! near (x, count, x[0]) || ! near (y, count, y[0]))
    {
        slowRun<false> (x, nullptr, sineX, count);
        slowRun<false> (y, nullptr, sineY, count);
        return;
    }

    // The two runs side by side as the lanes, each from its own first angle.
    const Double2 first = { x[0], y[0] };
    Double2 ca, sa;
    cosinesAndSines (first, ca, sa);
    for (int t = 0; t < count; ++t)
    {
        Double2 c, s;
        angleSum (Double2 { x[t], y[t] } - first, ca, sa, c, s);
        sineX[t] = (float) s[0];
        sineY[t] = (float) s[1];
    }
}

void PlateReverb::process (const float* in, float* outLeft, float* outRight, int n)
{
    for (int start = 0; start < n; start += runLength)
        processRun (in + start, outLeft + start, outRight + start, std::min (runLength, n - start));
}

// One run of samples, stage by stage over the whole run. No read reaches into the run (see
// runLength), so every line is read for the run before it is written, and each sample's
// arithmetic is the one of the network in the same order.
void PlateReverb::processRun (const float* in, float* outLeft, float* outRight, int count)
{
    DelayLine& L1 = lines[tankDelayLeft1];
    DelayLine& L2 = lines[tankDelayLeft2];
    DelayLine& LD = lines[tankDiffuserLeft];
    DelayLine& R1 = lines[tankDelayRight1];
    DelayLine& R2 = lines[tankDelayRight2];
    DelayLine& RD = lines[tankDiffuserRight];

    // The outputs are after-write taps: T places behind after the write is T - 1 before it.
    // Both sides sum their seven taps with the signs + + - + - - -, in that order.
    const DelayLine* const outputLines[numTaps] = { &R1, &R1, &RD, &R2, &L1, &LD, &L2,
                                                    &L1, &L1, &LD, &L2, &R1, &RD, &R2 };
    float scratch[maxRun];
    for (int side = 0; side < 2; ++side)
    {
        float tapScratch[7][maxRun];
        const float* tapped[7];
        for (int k = 0; k < 7; ++k)
            tapped[k] = tapRun (*outputLines[side * 7 + k], taps[side * 7 + k] - 1, tapScratch[k], count);

        float* out = side == 0 ? outLeft : outRight;
        const float *t0 = tapped[0], *t1 = tapped[1], *t2 = tapped[2], *t3 = tapped[3];
        const float *t4 = tapped[4], *t5 = tapped[5], *t6 = tapped[6];
        for (int t = 0; t < count; ++t)
            out[t] = t0[t] + t1[t] - t2[t] + t3[t] - t4[t] - t5[t] - t6[t];
    }

    float x[maxRun];
    float e[maxRun];

    // The run's recursions (the input's bandwidth, both halves' damping and the modulator's
    // phase) hang only on reads behind the run, so they go first in one loop, where each waits
    // on the others' latency instead of adding to it. The damping reads the first tank delays
    // before the allpasses write them, as the halves would.
    DelayLine& pre = lines[preDelayLine];
    const float* delayedIn = tapRun (pre, delays[preDelayLine], scratch, count);
    float delayedLeftScratch[maxRun];
    float delayedRightScratch[maxRun];
    const float* delayedLeft = tapRun (L1, delays[tankDelayLeft1] - 1, delayedLeftScratch, count);
    const float* delayedRight = tapRun (R1, delays[tankDelayRight1] - 1, delayedRightScratch, count);
    float wLeft[maxRun];
    float wRight[maxRun];
    float cosine[maxRun];
    float sine[maxRun];
    // Where the modulator's phase cannot turn over within the run and the run's angles stay
    // within 1/64 of its first (every step adds the increment and at most 2^-24 of rounding;
    // 2^-20 covers the rounding of the angles), slowCosinesAndSines would work them by the
    // angle-sum rule about the first angle: that is done here, two samples a step beside the
    // recursions, whose waits the series fill.
    const double phaseReach = (double) count * ((double) lfoIncrement + 0x1p-24);
    const bool sinesInLoop = (double) lfoPhase + phaseReach < 1.0 && twoPi * phaseReach + 0x1p-20 <= 0.015625;
    {
        using brnx::dsp::Double2;
        float band = bandwidth, left = dampingLeft, right = dampingRight, phase = lfoPhase;
        const float bandCoefficient = bandwidthCoeff, increment = lfoIncrement;
        const float coefficientLeft = dampingCoeffLeft, coefficientRight = dampingCoeffRight;
        const float tankDecay = decay;
        auto step = [&] (int t)
        {
            band += (delayedIn[t] - band) * bandCoefficient;
            x[t] = band;
            left += (delayedLeft[t] - left) * coefficientLeft;
            wLeft[t] = left * tankDecay;
            right += (delayedRight[t] - right) * coefficientRight;
            wRight[t] = right * tankDecay;
            phase += increment;
            if (phase >= 1.0f)
                phase -= 1.0f;
            return twoPiF * phase;
        };
        if (sinesInLoop)
        {
            const float first = twoPiF * (phase + increment);
            Double2 ca, sa;
            cosinesAndSines (Double2 { first, first }, ca, sa);
            for (int t = 0; t < count; t += 2)
            {
                const bool pair = t + 1 < count;
                const float angle = step (t);
                const float nextAngle = pair ? step (t + 1) : angle;
                // The difference of two floats is exact in double.
                Double2 c, s;
                angleSum (Double2 { angle, nextAngle } - (double) first, ca, sa, c, s);
                // Each pair rounded to floats at once and stored in one piece.
                const __m128 cosines = _mm_cvtpd_ps ((__m128d) c);
                const __m128 sines = _mm_cvtpd_ps ((__m128d) s);
                if (pair)
                {
                    _mm_storel_pi ((__m64*) (cosine + t), cosines);
                    _mm_storel_pi ((__m64*) (sine + t), sines);
                }
                else
                {
                    _mm_store_ss (cosine + t, cosines);
                    _mm_store_ss (sine + t, sines);
                }
            }
        }
        else
        {
            for (int t = 0; t < count; ++t)
                sine[t] = step (t);
        }
        bandwidth = band;
        dampingLeft = left;
        dampingRight = right;
        lfoPhase = phase;
    }
    writeRun (pre, in, count);

    // The bandwidth's output through all four input diffusers, four samples at a time, each
    // working straight in its line's room.
    {
        const float* echoes[4];
        float* rooms[4];
        float echoScratch[4][maxRun];
        float roomScratch[4][maxRun];
        for (int k = 0; k < 4; ++k)
        {
            echoes[k] = tapRun (lines[diffuser1 + k], delays[diffuser1 + k], echoScratch[k], count);
            rooms[k] = lines[diffuser1 + k].writeRoom (count, roomScratch[k]);
        }
        int t = 0;
        for (; t + 4 <= count; t += 4)
            _mm_storeu_ps (x + t, diffusion::throughChain<4> (_mm_loadu_ps (x + t), inputDiffusion, echoes, rooms, t));
        for (; t < count; ++t)
            x[t] = diffusion::throughChain<4> (x[t], inputDiffusion, echoes, rooms, t);
        for (int k = 0; k < 4; ++k)
            lines[diffuser1 + k].commitRun (rooms[k], count);
    }

    if (! sinesInLoop)
        slowCosinesAndSines (sine, cosine, sine, count);

    // Each half feeds the other one sample later, and both feedbacks are after-write taps of
    // the second tank delays, so the whole run of them is known before the halves run.
    float newLeftScratch[maxRun];
    float newRightScratch[maxRun];
    const float* newLeft = tapRun (L2, delays[tankDelayLeft2] - 1, newLeftScratch, count);
    const float* newRight = tapRun (R2, delays[tankDelayRight2] - 1, newRightScratch, count);

    // Each stage works its run straight into the room of the line it writes (see
    // DelayLine::writeRoom); every read of the run lies behind that room. The halves touch
    // different lines, so each stage runs for both before the next.
    auto allpassHalf = [&] (const float* newOther, float previousOther, const float* lfo, LineIndex allpass,
                            DelayLine& delay1)
    {
        float position[maxRun];
        float apScratch[maxRun];
        float delayScratch[maxRun];
        DelayLine& ap = lines[allpass];
        for (int t = 0; t < count; ++t)
            position[t] = (float) delays[allpass] - excursion * (0.5f + 0.5f * lfo[t]);
        ap.readRunSmooth (ap.writeIndex, position, e, count);
        float* apIn = ap.writeRoom (count, apScratch);
        float* y = delay1.writeRoom (count, delayScratch);
        // Four at a time: the rooms are line storage the compiler cannot tell from the decay or
        // the run's arrays, so the lanes are spelled out.
        const __m128 tankDecay = _mm_set1_ps (decay);
        const __m128 allpassGain = _mm_set1_ps (0.7f);
        auto step = [&] (int t, __m128 crossFeed)
        {
            const __m128 delayedValue = _mm_loadu_ps (e + t);
            const __m128 a = _mm_add_ps (_mm_loadu_ps (x + t), _mm_mul_ps (tankDecay, crossFeed));
            const __m128 v = _mm_sub_ps (a, _mm_mul_ps (allpassGain, delayedValue));
            _mm_storeu_ps (apIn + t, v);
            _mm_storeu_ps (y + t, _mm_add_ps (delayedValue, _mm_mul_ps (allpassGain, v)));
        };
        int t = 0;
        if (count >= 4)
        {
            step (0, _mm_setr_ps (previousOther, newOther[0], newOther[1], newOther[2]));
            for (t = 4; t + 4 <= count; t += 4)
                step (t, _mm_loadu_ps (newOther + t - 1));
        }
        for (; t < count; ++t)
        {
            const float crossFeed = t == 0 ? previousOther : newOther[t - 1];
            const float a = x[t] + decay * crossFeed;
            apIn[t] = a - 0.7f * e[t];
            y[t] = e[t] + 0.7f * apIn[t];
        }
        ap.commitRun (apIn, count);
        delay1.commitRun (y, count);
    };

    auto diffuseHalf = [&] (const float* w, DelayLine& diffuser, int diffuserPlaces, DelayLine& delay2)
    {
        float apScratch[maxRun];
        float delayScratch[maxRun];
        const float* diffused = tapRun (diffuser, diffuserPlaces, scratch, count);
        float* diffuserIn = diffuser.writeRoom (count, apScratch);
        float* tail = delay2.writeRoom (count, delayScratch);
        for (int t = 0; t < count; ++t)
        {
            diffuserIn[t] = w[t] + 0.5f * diffused[t];
            tail[t] = diffused[t] - 0.5f * diffuserIn[t];
        }
        diffuser.commitRun (diffuserIn, count);
        delay2.commitRun (tail, count);
    };

    allpassHalf (newRight, feedbackRight, sine, tankAllpassLeft, L1);
    allpassHalf (newLeft, feedbackLeft, cosine, tankAllpassRight, R1);

    diffuseHalf (wLeft, LD, delays[tankDiffuserLeft], L2);
    diffuseHalf (wRight, RD, delays[tankDiffuserRight], R2);

    feedbackLeft = newLeft[count - 1];
    feedbackRight = newRight[count - 1];
}
