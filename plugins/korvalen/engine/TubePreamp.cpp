#include "plugins/korvalen/engine/TubePreamp.h"

#include "plugins/korvalen/engine/FilterDesign.h"
#include "plugins/korvalen/engine/LibraryExp.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <iterator>

namespace krvn::dsp
{
namespace
{
constexpr float branchA[3] = { 0.05421752f, 0.38308734f, 0.74872094f };
constexpr float branchB[3] = { 0.19679797f, 0.57313639f, 0.91429371f };

inline float allPassChain (float x, float (&state)[3], const float (&k)[3]) noexcept
{
    for (int i = 0; i < 3; ++i)
    {
        const float y = k[i] * x + state[i];
        state[i] = x - k[i] * y;
        x = y;
    }
    return x;
}

using Float4 = float __attribute__ ((vector_size (16)));

inline Float4 load4 (const float* p) noexcept
{
    Float4 v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

inline void store4 (float* p, Float4 v) noexcept { std::memcpy (p, &v, sizeof v); }

// allPassChain in lanes, each lane with its own coefficients.
using LaneCoefficients = Float4[3];
constexpr LaneCoefficients pairedBranches = { { branchA[0], branchB[0], branchA[0], branchB[0] },
                                              { branchA[1], branchB[1], branchA[1], branchB[1] },
                                              { branchA[2], branchB[2], branchA[2], branchB[2] } };
constexpr LaneCoefficients bothBranches = { { branchA[0], branchB[0], 0.0f, 0.0f },
                                            { branchA[1], branchB[1], 0.0f, 0.0f },
                                            { branchA[2], branchB[2], 0.0f, 0.0f } };

inline Float4 allPassLanes (Float4 x, Float4 (&state)[3], const LaneCoefficients& k) noexcept
{
    for (int i = 0; i < 3; ++i)
    {
        const Float4 y = k[i] * x + state[i];
        state[i] = x - k[i] * y;
        x = y;
    }
    return x;
}

// A half-band's two branch states as lanes 0 and 1, and back.
inline void loadBranches (const TubePreamp::HalfBand& hb, Float4 (&state)[3]) noexcept
{
    for (int i = 0; i < 3; ++i)
        state[i] = Float4 { hb.stateA[i], hb.stateB[i], 0.0f, 0.0f };
}

inline void storeBranches (const Float4 (&state)[3], TubePreamp::HalfBand& hb) noexcept
{
    for (int i = 0; i < 3; ++i)
    {
        hb.stateA[i] = state[i][0];
        hb.stateB[i] = state[i][1];
    }
}

// tanhFromExp with the lane copy of the library's exponential: the same float.
inline float stageTanh (float x) noexcept
{
    const float t = libraryExp::of (std::max (-2.0f * std::abs (x), libraryExp::lowest));
    const float y = (1.0f - t) / (1.0f + t);
    return x < 0.0f ? -y : y;
}
} // namespace

float TubePreamp::tanhFromExp (float x) noexcept
{
    const float t = std::exp (-2.0f * std::abs (x));
    const float y = (1.0f - t) / (1.0f + t);
    return x < 0.0f ? -y : y;
}

namespace
{
// Four of tanhsFromExp's values at once; the clamp and the sign take one instruction each.
inline __m128 tanhLanes (__m128 v) noexcept
{
    const __m128 sign = _mm_castsi128_ps (_mm_set1_epi32 (static_cast<int> (0x80000000u)));
    // max_ps gives its second operand where either is a NaN, as a < lowest ? lowest : a does.
    const __m128 a = _mm_max_ps (_mm_set1_ps (libraryExp::lowest), _mm_mul_ps (_mm_set1_ps (-2.0f), _mm_andnot_ps (sign, v)));
    const __m128 t = libraryExp::ofFour (a);
    const __m128 one = _mm_set1_ps (1.0f);
    const __m128 y = _mm_div_ps (_mm_sub_ps (one, t), _mm_add_ps (one, t));
    return _mm_xor_ps (y, _mm_and_ps (_mm_cmplt_ps (v, _mm_setzero_ps()), sign));
}
} // namespace

void TubePreamp::tanhsFromExp (float* x, int n) noexcept
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps (x + i, tanhLanes (_mm_loadu_ps (x + i)));
    for (; i < n; ++i)
        x[i] = stageTanh (x[i]);
}

void TubePreamp::HalfBand::upsample (float x, float& first, float& second) noexcept
{
    first = allPassChain (x, stateA, branchA);
    second = allPassChain (x, stateB, branchB);
}

float TubePreamp::HalfBand::downsample (float first, float second) noexcept
{
    const float out = 0.5f * (allPassChain (first, stateA, branchA) + previousB);
    previousB = allPassChain (second, stateB, branchB);
    return out;
}

void TubePreamp::HalfBand::clear() noexcept
{
    std::fill (std::begin (stateA), std::end (stateA), 0.0f);
    std::fill (std::begin (stateB), std::end (stateB), 0.0f);
    previousB = 0.0f;
}

namespace
{
// The sine the curve's loudness is measured with is the same for every drive, and the curve is
// worked out again each sub-block while a program moves the drive: take its points once. A sine
// repeats its values by symmetry, so each point also notes the first one with the very same value,
// whose trip through the curve it can take instead of its own.
struct CurvePoints
{
    std::array<double, 64> sine {};
    std::array<int, 64> first {};
};

const CurvePoints curvePoints = [] {
    CurvePoints points;
    for (int k = 0; k < 64; ++k)
    {
        points.sine[static_cast<size_t> (k)] = std::sin ((k + 0.5) * 6.283185307179586 / 64.0);
        int j = 0;
        while (points.sine[static_cast<size_t> (j)] != points.sine[static_cast<size_t> (k)])
            ++j;
        points.first[static_cast<size_t> (k)] = j;
    }
    return points;
}();
} // namespace

TubePreamp::Curve TubePreamp::computeCurve (float drive)
{
    const double e = std::clamp (drive, 0.0f, 1.0f);
    const double gi = std::pow (10.0, 14.0 * std::pow (e, 1.3) / 20.0);
    const double go = std::pow (10.0, 4.0 * e / 20.0);
    const double t08 = std::tanh (0.08);
    double ratioProduct = 1.0;
    for (double amplitude : { 0.3, 0.6 })
    {
        double sx = 0.0, sy = 0.0;
        double curved[64];
        for (int k = 0; k < 64; ++k)
        {
            const double x = amplitude * curvePoints.sine[static_cast<size_t> (k)];
            const int j = curvePoints.first[static_cast<size_t> (k)];
            const double y = j < k ? curved[j] : std::tanh (go * (std::tanh (x * gi + 0.08) - t08));
            curved[k] = y;
            sx += x * x;
            sy += y * y;
        }
        ratioProduct *= sx / std::max (sy, 1.0e-12);
    }
    return { static_cast<float> (gi), static_cast<float> (go), static_cast<float> (std::pow (ratioProduct, 0.25)) };
}

void TubePreamp::prepare (double sampleRate)
{
    const double fs4 = 4.0 * sampleRate;
    tanhOffset = tanhFromExp (0.08f); // the same function as the stage, so silence stays 0
    makeHighPass (highPass, fs4, 25.0, 0.6);
    lowCoefficient = static_cast<float> (onePoleCoefficient (fs4, 110.0));
    attack = static_cast<float> (timeCoefficient (fs4, 0.01));
    release = static_cast<float> (timeCoefficient (fs4, 0.15));
    reset();
}

void TubePreamp::reset() noexcept
{
    for (auto* hb : { &up1, &up2a, &up2b, &down2a, &down2b, &down1 })
        hb->clear();
    highPass.clear();
    lowState = 0.0f;
    envelope = 0.0f;
}

namespace
{
// One step of the sag at four times the rate. The chain of dependent steps sets the pace: the
// envelope gives the divisor, the divisor the exponential, the exponential the level and the
// level the next envelope. The drive's sign and size, the high-pass and the lows hang off that
// chain, where the processor works them while it waits, and the chain's two choices (the sign,
// attack or release) are masks rather than branches, which noise mispredicts.
struct Sag
{
    Biquad hp;
    float offset, low, lowCoefficient;
    __m128 env, rise, fall;

    // The stage's output for x (already through the curve) driven by g; the lows go to `lows`.
    float step (float x, float g, float& lows) noexcept
    {
        const __m128 one = _mm_set_ss (1.0f), depth = _mm_set_ss (0.3f);
        const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        const __m128 sign = _mm_castsi128_ps (_mm_set1_epi32 (static_cast<int> (0x80000000u)));
        // max (-2 |x|, lowest) is -2 min (|x|, -lowest / 2); min_ss keeps a NaN as std::min does.
        const __m128 reach = _mm_set_ss (-0.5f * libraryExp::lowest);
        const __m128 drive = _mm_set1_ps (hp.process (x - offset) * g);
        const __m128 k = _mm_sub_ss (one, _mm_mul_ss (depth, env));
        // k > 0, so |drive / k| is |drive| / k.
        const __m128 size = _mm_min_ss (reach, _mm_div_ss (_mm_and_ps (drive, magnitude), k));
        const __m128 t = libraryExp::ofMinusTwice (size);
        const __m128 level = _mm_mul_ss (k, _mm_div_ss (_mm_sub_ss (one, t), _mm_add_ss (one, t)));
        const __m128 rising = _mm_cmpgt_ps (level, env);
        env = _mm_add_ss (env, _mm_mul_ss (_mm_sub_ss (level, env),
                                           _mm_or_ps (_mm_and_ps (rising, rise), _mm_andnot_ps (rising, fall))));
        // k (-y) is -(k y) to the bit. Where the drive's sign is not the quotient's (a zero, or
        // a quotient flushed to zero) the level is 0, and that -0 meets the lows' +0 before
        // anything else reads it.
        const float m = _mm_cvtss_f32 (_mm_or_ps (level, _mm_and_ps (drive, sign)));
        low += (m - low) * lowCoefficient;
        lows = 1.6f * low;
        return m - low;
    }
};
} // namespace

void TubePreamp::process (const float* in, float* out, const float* gi, const float* go, int count) noexcept
{
    // The sag is one long chain of dependent steps that leaves most of the processor idle, and
    // only it feeds back, so each input sample's doubling and curve run a sample ahead of it and
    // its lows' clipping and halvings a sample behind, all in the one loop, where they fill the
    // chain's waits instead of queueing before and after it.
    alignas (16) float w[4 * maxBlock], lows[4 * maxBlock];

    // The first doubling's two branches in lanes 0 and 1, then the second's two half-bands side
    // by side: lanes (u0 through branch A, u0 through B, u1 through A, u1 through B), which are
    // the stream's four samples in order. Each leaves with its input gain applied.
    Float4 first[3], upState[3];
    loadBranches (up1, first);
    for (int i = 0; i < 3; ++i)
        upState[i] = Float4 { up2a.stateA[i], up2a.stateB[i], up2b.stateA[i], up2b.stateB[i] };
    const auto upsample = [&] (int n) {
        const Float4 u = allPassLanes (Float4 { in[n], in[n], 0.0f, 0.0f }, first, bothBranches);
        const Float4 v = allPassLanes (Float4 { u[0], u[0], u[1], u[1] }, upState, pairedBranches) * gi[n] + 0.08f;
        _mm_store_ps (w + 4 * n, tanhLanes (v));
    };

    // Likewise the first halving's two half-bands, lanes (s0 A, s1 B, s2 A, s3 B), then the last
    // halving's two branches; the lows clip softer.
    Float4 last[3], downState[3];
    loadBranches (down1, last);
    float previous0 = down2a.previousB, previous1 = down2b.previousB, previous = down1.previousB;
    for (int i = 0; i < 3; ++i)
        downState[i] = Float4 { down2a.stateA[i], down2a.stateB[i], down2b.stateA[i], down2b.stateB[i] };
    const auto downsample = [&] (int n) {
        const Float4 clipped = tanhLanes (_mm_load_ps (lows + 4 * n));
        const Float4 v = allPassLanes (load4 (w + 4 * n) + clipped / 1.6f, downState, pairedBranches);
        const float d0 = 0.5f * (v[0] + previous0);
        previous0 = v[1];
        const float d1 = 0.5f * (v[2] + previous1);
        previous1 = v[3];
        const Float4 e = allPassLanes (Float4 { d0, d1, 0.0f, 0.0f }, last, bothBranches);
        out[n] = 0.5f * (e[0] + previous);
        previous = e[1];
    };

    Sag sag { highPass, tanhOffset, lowState, lowCoefficient, _mm_set_ss (envelope), _mm_set_ss (attack), _mm_set_ss (release) };
    upsample (0);
    for (int n = 0; n < count; ++n)
    {
        if (n + 1 < count)
            upsample (n + 1);
        const float g = go[n];
        for (int i = 4 * n; i < 4 * n + 4; ++i)
            w[i] = sag.step (w[i], g, lows[i]);
        if (n > 0)
            downsample (n - 1);
    }
    downsample (count - 1);

    highPass = sag.hp;
    lowState = sag.low;
    envelope = _mm_cvtss_f32 (sag.env);
    storeBranches (first, up1);
    for (int i = 0; i < 3; ++i)
    {
        up2a.stateA[i] = upState[i][0];
        up2a.stateB[i] = upState[i][1];
        up2b.stateA[i] = upState[i][2];
        up2b.stateB[i] = upState[i][3];
    }
    storeBranches (last, down1);
    down1.previousB = previous;
    down2a.previousB = previous0;
    down2b.previousB = previous1;
    for (int i = 0; i < 3; ++i)
    {
        down2a.stateA[i] = downState[i][0];
        down2a.stateB[i] = downState[i][1];
        down2b.stateA[i] = downState[i][2];
        down2b.stateB[i] = downState[i][3];
    }
}

} // namespace krvn::dsp
