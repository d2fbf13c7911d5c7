#include "plugins/orlenby/engine/PlateReverb.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
constexpr float twoPiF = 6.2831853071795864769f;
constexpr double referenceRate = 29761.0;

// Lengths at the reference rate, in the order of the lines (the pre-delay is 20 ms instead).
constexpr double referenceLengths[PlateReverb::numLines] = { 595, 142, 107, 379, 277, 672, 908,
                                                             4453, 3720, 4217, 3163, 1800, 2656 };

// Output taps: left from R1, R1, RD, R2, L1, LD, L2; right from L1, L1, LD, L2, R1, RD, R2.
constexpr double referenceTaps[PlateReverb::numTaps] = { 266, 2974, 1913, 1996, 1990, 187, 1066,
                                                         353, 3627, 1228, 2673, 2111, 335, 121 };

constexpr float inputDiffusion[4] = { 0.75f, 0.75f, 0.625f, 0.625f };

float onePoleCoefficient (double sampleRate, double hz)
{
    return (float) (1.0 - std::exp (-twoPi * std::min (0.49 * sampleRate, hz) / sampleRate));
}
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

void PlateReverb::process (const float* in, float* outLeft, float* outRight, int n)
{
    DelayLine& L1 = lines[tankDelayLeft1];
    DelayLine& L2 = lines[tankDelayLeft2];
    DelayLine& LD = lines[tankDiffuserLeft];
    DelayLine& R1 = lines[tankDelayRight1];
    DelayLine& R2 = lines[tankDelayRight2];
    DelayLine& RD = lines[tankDiffuserRight];

    for (int i = 0; i < n; ++i)
    {
        DelayLine& pre = lines[preDelayLine];
        const float p = pre.tap (delays[preDelayLine]);
        pre.write (in[i]);
        bandwidth += (p - bandwidth) * bandwidthCoeff;

        float x = bandwidth;
        for (int k = 0; k < 4; ++k)
        {
            DelayLine& line = lines[diffuser1 + k];
            const float g = inputDiffusion[k];
            const float e = line.tap (delays[diffuser1 + k]);
            const float v = x + g * e;
            line.write (v);
            x = e - g * v;
        }

        lfoPhase += lfoIncrement;
        if (lfoPhase >= 1.0f)
            lfoPhase -= 1.0f;
        const float c = std::cos (twoPiF * lfoPhase);
        const float s = std::sin (twoPiF * lfoPhase);

        auto runHalf = [this, x] (float crossFeed, float lfo, LineIndex allpass, LineIndex delay1,
                                  float& damping, float dampingCoeff, LineIndex diffuser, LineIndex delay2)
        {
            const float a = x + decay * crossFeed;
            DelayLine& ap = lines[allpass];
            const float e = ap.read ((float) delays[allpass] - excursion * (0.5f + 0.5f * lfo));
            const float v = a - 0.7f * e;
            ap.write (v);
            const float y = e + 0.7f * v;

            DelayLine& d1 = lines[delay1];
            d1.write (y);
            damping += (d1.tap (delays[delay1]) - damping) * dampingCoeff;
            const float w = damping * decay;

            DelayLine& diff = lines[diffuser];
            const float e2 = diff.tap (delays[diffuser]);
            const float v2 = w + 0.5f * e2;
            diff.write (v2);
            const float y2 = e2 - 0.5f * v2;

            DelayLine& d2 = lines[delay2];
            d2.write (y2);
            return d2.tap (delays[delay2]);
        };

        const float newLeft = runHalf (feedbackRight, s, tankAllpassLeft, tankDelayLeft1, dampingLeft,
                                       dampingCoeffLeft, tankDiffuserLeft, tankDelayLeft2);
        const float newRight = runHalf (feedbackLeft, c, tankAllpassRight, tankDelayRight1, dampingRight,
                                        dampingCoeffRight, tankDiffuserRight, tankDelayRight2);
        feedbackLeft = newLeft;
        feedbackRight = newRight;

        outLeft[i] = R1.tap (taps[0]) + R1.tap (taps[1]) - RD.tap (taps[2]) + R2.tap (taps[3])
                     - L1.tap (taps[4]) - LD.tap (taps[5]) - L2.tap (taps[6]);
        outRight[i] = L1.tap (taps[7]) + L1.tap (taps[8]) - LD.tap (taps[9]) + L2.tap (taps[10])
                      - R1.tap (taps[11]) - RD.tap (taps[12]) - R2.tap (taps[13]);
    }
}
