#pragma once

#include "plugins/orlenby/engine/DelayLine.h"
#include "shared/effects/EffectMath.h"

#include <xmmintrin.h>

// Figure-eight plate tank (after Dattorro's 1997 plate). Lengths are given at 29761 Hz and
// scaled to the running rate. Audio thread only; lines sized in prepare.
struct PlateReverb
{
    enum LineIndex
    {
        preDelayLine,
        diffuser1,
        diffuser2,
        diffuser3,
        diffuser4,
        tankAllpassLeft,
        tankAllpassRight,
        tankDelayLeft1,
        tankDelayLeft2,
        tankDelayRight1,
        tankDelayRight2,
        tankDiffuserLeft,
        tankDiffuserRight,
        numLines
    };

    static constexpr int numTaps = 14;

    double sampleRate = 48000.0;
    DelayLine lines[numLines];
    int delays[numLines] = {};
    int taps[numTaps] = {};
    float excursion = 0.0f;
    float lfoPhase = 0.0f;
    float lfoIncrement = 0.0f;
    float feedbackLeft = 0.0f;
    float feedbackRight = 0.0f;
    float decay = 0.62f;
    float bandwidthCoeff = 0.0f;
    float bandwidth = 0.0f;
    float dampingCoeffLeft = 0.0f;
    float dampingLeft = 0.0f;
    float dampingCoeffRight = 0.0f;
    float dampingRight = 0.0f;
    int runLength = 1; // samples worked stage by stage: fewer than the shortest reach of any read

    void prepare (double newSampleRate);
    void reset();
    void process (const float* in, float* outLeft, float* outRight, int n);

private:
    void processRun (const float* in, float* outLeft, float* outRight, int count);
};

// cos and sin of a run of angles x (radians, |x| below 2^20) to the nearest float, for slow
// modulators whose angles move little through a run: each from the first angle's by the
// angle-sum rule, worked in double. sine may be x. slowSinePairs: the sines only, of two runs at
// once (the network's two modulators); each output may be its input.
void slowCosinesAndSines (const float* x, float* cosine, float* sine, int count);
void slowSinePairs (const float* x, const float* y, float* sineX, float* sineY, int count);

// The two steps of those runs, for a stage that works its modulators' sines in a loop of its own:
// the cos and sin of a pair of angles from one reduction (brnx::dsp::cosinesAndSines), then from
// them the cos and sin of angles d on for |d| up to 1/64 (d exact in double).
namespace slow_sines
{
inline void angleSum (brnx::dsp::Double2 d, brnx::dsp::Double2 ca, brnx::dsp::Double2 sa, brnx::dsp::Double2& c,
                      brnx::dsp::Double2& s)
{
    const brnx::dsp::Double2 d2 = d * d;
    const brnx::dsp::Double2 sd = d + d * d2 * (-1.0 / 6.0 + d2 * (1.0 / 120.0 - d2 * (1.0 / 5040.0)));
    const brnx::dsp::Double2 cd = 1.0 + d2 * (-0.5 + d2 * (1.0 / 24.0 - d2 * (1.0 / 720.0)));
    c = ca * cd - sa * sd;
    s = sa * cd + ca * sd;
}

// For a stage that needs the sines only, about angles whose runs stay within 1/128 of their
// first: the Taylor series of the sine about that angle, its seven terms worked once, then one
// short chain per pair of angles d on (d exact in double); it leaves out less than 4e-19 there.
struct SineSeries
{
    brnx::dsp::Double2 k0, k1, k2, k3, k4, k5, k6;
};

inline SineSeries sineSeries (brnx::dsp::Double2 ca, brnx::dsp::Double2 sa)
{
    return { sa, ca, sa * -0.5, ca * (-1.0 / 6.0), sa * (1.0 / 24.0), ca * (1.0 / 120.0), sa * (-1.0 / 720.0) };
}

inline brnx::dsp::Double2 sineAt (const SineSeries& k, brnx::dsp::Double2 d)
{
    // In pairs of terms, so the chain the loop waits on is three steps shorter than Horner's.
    const brnx::dsp::Double2 d2 = d * d;
    const brnx::dsp::Double2 high = (k.k4 + d * k.k5) + d2 * k.k6;
    return (k.k0 + d * k.k1) + d2 * ((k.k2 + d * k.k3) + d2 * high);
}
} // namespace slow_sines

// Input diffusers in series, each an allpass whose echoes for the run are read already: a value
// (four samples, or one) through all of them, each writing its input into its line's room at t.
// The plate and the network both feed their inputs through such a chain.
namespace diffusion
{
template <int count>
inline __m128 throughChain (__m128 x, const float* gains, const float* const* echoes, float* const* rooms, int t) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        const __m128 g = _mm_set1_ps (gains[k]);
        const __m128 e = _mm_loadu_ps (echoes[k] + t);
        const __m128 v = _mm_add_ps (x, _mm_mul_ps (g, e));
        _mm_storeu_ps (rooms[k] + t, v);
        x = _mm_sub_ps (e, _mm_mul_ps (g, v));
    }
    return x;
}

template <int count>
inline float throughChain (float x, const float* gains, const float* const* echoes, float* const* rooms, int t) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        const float g = gains[k];
        const float e = echoes[k][t];
        const float v = x + g * e;
        rooms[k][t] = v;
        x = e - g * v;
    }
    return x;
}
} // namespace diffusion
