#include "plugins/orlenby/engine/SpaceReverb.h"
#include "plugins/orlenby/engine/EngineMath.h"

#include <algorithm>
#include <cmath>
#include <xmmintrin.h>

using orlenby_math::onePoleCoefficient;

namespace
{
constexpr float halfPi = 1.5707963267948966f;

struct EarlyTap
{
    float timeMs, gain, leftShare;
};

constexpr EarlyTap earlyTaps[] = {
    { 7.1f, 0.85f, 0.9f },   { 11.3f, 0.8f, 0.15f },  { 16.9f, 0.72f, 0.7f },  { 19.7f, 0.68f, 0.3f },
    { 25.3f, 0.6f, 0.85f },  { 31.1f, 0.55f, 0.1f },  { 37.9f, 0.48f, 0.6f },  { 43.3f, 0.44f, 0.4f },
    { 52.1f, 0.38f, 0.95f }, { 61.7f, 0.32f, 0.05f }, { 70.3f, 0.28f, 0.75f }, { 81.9f, 0.24f, 0.25f },
};
constexpr int numEarlyTaps = (int) (sizeof (earlyTaps) / sizeof (earlyTaps[0]));
} // namespace

void SpaceReverb::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    preDelay.prepare ((int) std::ceil (0.14 * sampleRate) + 8);
    fdn.prepare (sampleRate);
    plate.prepare (sampleRate);
    amount.rest (0.0f);
    amount.setLengthForRate (sampleRate);
    inputLowPassCoeff = onePoleCoefficient (sampleRate, 10000.0);
    earlyLowPassCoeffLeft = earlyLowPassCoeffRight = onePoleCoefficient (sampleRate, 9000.0);
    lastAmount = -1.0f;
    reset();
    setAmount (0.0f, true);
}

void SpaceReverb::reset()
{
    preDelay.clear();
    fdn.reset();
    plate.reset();
    inputHighPass.clearState();
    inputLowPass = earlyLeft = earlyRight = 0.0f;
}

void SpaceReverb::setAmount (float x, bool snap)
{
    if (x == lastAmount)
        return;

    lastAmount = x;
    const SpaceVoicing v = computeSpaceVoicing (x);
    const double rate = sampleRate;

    fdn.sizeTarget = v.fdnSize;
    fdn.decayTime = std::max (v.decaySeconds, 0.1f);
    const float fdnDamping = onePoleCoefficient (rate, (double) v.dampingHz);
    for (auto& d : fdn.damping)
        d.coefficient = fdnDamping;
    fdn.modulationDepth = (float) (rate * 0.00035) * v.modulation;

    plate.decay = v.plateDecay;
    plate.dampingCoeffLeft = plate.dampingCoeffRight = onePoleCoefficient (rate, (double) v.plateDampingHz);

    designHighPass (inputHighPass, rate, (double) v.highPassHz, 0.707);

    preDelayTarget = std::max ((float) ((double) v.preDelayMs * 0.001 * rate), 1.0f);
    spreadTarget = (float) (rate * 0.001 * (double) v.spread);
    if (snap)
    {
        preDelaySamples = preDelayTarget;
        spreadSamples = spreadTarget;
        smoothCoeff = (float) (1.0 - std::exp (-1.0 / (0.1 * rate)));
    }

    const float wet = std::pow (10.0f, v.wetDb * 0.05f) * std::min (x / 0.01f, 1.0f);
    // cos (b pi/2) taken as sin ((1 - b) pi/2) so a full plate blend silences the network exactly.
    fdnGain = std::pow (10.0f, v.fdnDb * 0.05f) * wet / std::sqrt (v.decaySeconds)
              * std::sin ((1.0f - v.plateBlend) * halfPi);
    plateGain = std::sin (v.plateBlend * halfPi) * wet * 0.45f;
    earlyGain = std::pow (10.0f, v.earlyDb * 0.05f) * wet * v.earlyLevel;
}

void SpaceReverb::process (const float* in, float* outLeft, float* outRight, int n)
{
    float preAt[sliceLength];
    float spreadAt[sliceLength];
    float dry[sliceLength];
    float position[sliceLength];
    float tapValue[numEarlyTaps][sliceLength];
    float left[sliceLength];
    float right[sliceLength];

    for (int start = 0; start < n; start += sliceLength)
    {
        const int count = std::min (sliceLength, n - start);
        amount.stepBlock (count);
        setAmount (amount.value, false);

        // The glides do not hang on the input: they go first. Once a step leaves both where they
        // are, so does every later one.
        float pre = preDelaySamples;
        float spread = spreadSamples;
        const bool resting = pre + (preDelayTarget - pre) * smoothCoeff == pre
                             && spread + (spreadTarget - spread) * smoothCoeff == spread;
        if (! resting)
        {
            for (int i = 0; i < count; ++i)
            {
                pre += (preDelayTarget - pre) * smoothCoeff;
                spread += (spreadTarget - spread) * smoothCoeff;
                preAt[i] = pre;
                spreadAt[i] = spread;
            }
        }
        preDelaySamples = pre;
        spreadSamples = spread;

        // Every tap is at least one place behind its own sample's write, so the slice may go into
        // the line before any is read (the later writes sit in the line's spare room). Where the
        // nearest read of the slice also reaches behind its first write, the line is read first
        // and written after instead, and the input filters run in one loop with the reflections'
        // low-passes, so the two recursions overlap. The filters' states stay in locals: the
        // line's floats could alias the members.
        static_assert (sliceLength <= DelayLine::blockRoom);
        const int firstAfter = preDelay.writeIndex + 1;
        float nearest = pre;
        float leastSpread = spread;
        if (! resting)
        {
            nearest = preAt[0];
            leastSpread = spreadAt[0];
            for (int i = 1; i < count; ++i)
            {
                nearest = std::min (nearest, preAt[i]);
                leastSpread = std::min (leastSpread, spreadAt[i]);
            }
        }
        const bool readsBehind = nearest >= (float) (count + 1) && leastSpread >= 0.0f;
        Biquad highPass = inputHighPass;
        float lowPass = inputLowPass;
        const float lowPassCoeff = inputLowPassCoeff;
        float filtered[sliceLength];
        if (! readsBehind)
        {
            for (int i = 0; i < count; ++i)
            {
                lowPass += (highPass.process (in[start + i]) - lowPass) * lowPassCoeff;
                filtered[i] = lowPass;
            }
            preDelay.appendRun (filtered, count);
        }

        // The input filters and the reflections' low-passes are recursions, one step per sample:
        // settle runs them for samples from to to, once the reflection sums of those samples are in.
        // It runs once for the whole slice after the sums, in a loop of its own, where the states
        // stay in registers: inside the sums' loop they went through memory at every step.
        float reflectedLeft = earlyLeft;
        float reflectedRight = earlyRight;
        const float coefficientLeft = earlyLowPassCoeffLeft;
        const float coefficientRight = earlyLowPassCoeffRight;
        auto settle = [&] (int from, int to)
        {
            for (int i = from; i < to; ++i)
            {
                if (readsBehind)
                {
                    lowPass += (highPass.process (in[start + i]) - lowPass) * lowPassCoeff;
                    filtered[i] = lowPass;
                }
                reflectedLeft += (left[i] - reflectedLeft) * coefficientLeft;
                reflectedRight += (right[i] - reflectedRight) * coefficientRight;

                fdnInput[i] = dry[i] + 0.25f * (reflectedLeft + reflectedRight);
                plateInput[i] = dry[i];
                earlyLeftOut[i] = reflectedLeft;
                earlyRightOut[i] = reflectedRight;
            }
        };

        // Once the glides have come to rest every tap sits still through the slice: each is
        // then one position, read as a straight run.
        const float preFirst = resting ? pre : preAt[0];
        const float spreadFirst = resting ? spread : spreadAt[0];
        int moved = 0;
        for (int i = 1; i < (resting ? 0 : count); ++i)
            moved |= (int) (preAt[i] != preFirst) | (int) (spreadAt[i] != spreadFirst);
        const bool still = moved == 0;

        if (still)
        {
            preDelay.readRunAt (firstAfter, preFirst, dry, count);

            // Each tap's neighbours straight from the line, blended, weighted and summed in the
            // taps' order four samples at a time, without a row of tap values between.
            float tapScratch[numEarlyTaps][sliceLength + 1];
            const float* neighbours[numEarlyTaps];
            float fraction[numEarlyTaps];
            for (int k = 0; k < numEarlyTaps; ++k)
                neighbours[k] = preDelay.neighboursAt (firstAfter, spreadFirst * earlyTaps[k].timeMs + preFirst,
                                                       count, tapScratch[k], fraction[k]);
            int i = 0;
            for (; i + 4 <= count; i += 4)
            {
                __m128 l = _mm_setzero_ps();
                __m128 r = _mm_setzero_ps();
                for (int k = 0; k < numEarlyTaps; ++k)
                {
                    const __m128 nearer = _mm_loadu_ps (neighbours[k] + i + 1);
                    const __m128 further = _mm_loadu_ps (neighbours[k] + i);
                    const __m128 value = _mm_add_ps (nearer, _mm_mul_ps (_mm_sub_ps (further, nearer),
                                                                         _mm_set1_ps (fraction[k])));
                    const __m128 v = _mm_mul_ps (value, _mm_set1_ps (earlyTaps[k].gain));
                    l = _mm_add_ps (l, _mm_mul_ps (_mm_set1_ps (earlyTaps[k].leftShare), v));
                    r = _mm_add_ps (r, _mm_mul_ps (_mm_set1_ps (1.0f - earlyTaps[k].leftShare), v));
                }
                _mm_storeu_ps (left + i, l);
                _mm_storeu_ps (right + i, r);
            }
            for (; i < count; ++i)
            {
                float l = 0.0f;
                float r = 0.0f;
                for (int k = 0; k < numEarlyTaps; ++k)
                {
                    const float* f = neighbours[k];
                    const float v = (f[i + 1] + (f[i] - f[i + 1]) * fraction[k]) * earlyTaps[k].gain;
                    l += earlyTaps[k].leftShare * v;
                    r += (1.0f - earlyTaps[k].leftShare) * v;
                }
                left[i] = l;
                right[i] = r;
            }
        }
        else
        {
            preDelay.readRunSmooth (firstAfter, preAt, dry, count);

            // Every tap is read for the slice first; then each sample sums them in the taps' order.
            for (int k = 0; k < numEarlyTaps; ++k)
            {
                for (int i = 0; i < count; ++i)
                    position[i] = spreadAt[i] * earlyTaps[k].timeMs + preAt[i];
                preDelay.readRunSmooth (firstAfter, position, tapValue[k], count);
            }

            for (int i = 0; i < count; ++i)
            {
                float l = 0.0f;
                float r = 0.0f;
                for (int k = 0; k < numEarlyTaps; ++k)
                {
                    const float v = tapValue[k][i] * earlyTaps[k].gain;
                    l += earlyTaps[k].leftShare * v;
                    r += (1.0f - earlyTaps[k].leftShare) * v;
                }
                left[i] = l;
                right[i] = r;
            }
        }
        settle (0, count);

        if (readsBehind)
            preDelay.appendRun (filtered, count);
        earlyLeft = reflectedLeft;
        earlyRight = reflectedRight;
        inputHighPass = highPass;
        inputLowPass = lowPass;

        fdn.process (fdnInput, fdnLeft, fdnRight, count);
        plate.process (plateInput, plateLeft, plateRight, count);

        for (int i = 0; i < count; ++i)
        {
            outLeft[start + i] = plateLeft[i] * plateGain + fdnLeft[i] * fdnGain + earlyLeftOut[i] * earlyGain;
            outRight[start + i] = plateRight[i] * plateGain + fdnRight[i] * fdnGain + earlyRightOut[i] * earlyGain;
        }
    }
}
