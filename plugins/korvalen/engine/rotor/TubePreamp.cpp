#include "plugins/korvalen/engine/rotor/TubePreamp.h"

#include "plugins/korvalen/engine/dsp/FilterDesign.h"
#include "plugins/korvalen/engine/dsp/FinePowersOf2Wide.h"
#include "plugins/korvalen/engine/dsp/Float4.h"
#include "shared/effects/LibraryFloats.h"
#include "shared/effects/LogCoshLanes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#if defined(__AVX__)
    #include <immintrin.h>
#endif
#include <iterator>
#include <numbers>

namespace krvn::dsp
{
namespace
{
constexpr const float (&branchA)[3] = TubePreamp::HalfBand::branchA;
constexpr const float (&branchB)[3] = TubePreamp::HalfBand::branchB;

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

// allPassChain in lanes, each lane with its own coefficients.
using LaneCoefficients = Float4[3];
constexpr LaneCoefficients pairedBranches = { { branchA[0], branchB[0], branchA[0], branchB[0] },
                                              { branchA[1], branchB[1], branchA[1], branchB[1] },
                                              { branchA[2], branchB[2], branchA[2], branchB[2] } };
constexpr LaneCoefficients bothBranches = { { branchA[0], branchB[0], 0.0f, 0.0f },
                                            { branchA[1], branchB[1], 0.0f, 0.0f },
                                            { branchA[2], branchB[2], 0.0f, 0.0f } };

template <typename Lanes>
inline Lanes allPassLanes (Lanes x, Lanes (&state)[3], const Lanes (&k)[3]) noexcept
{
    for (int i = 0; i < 3; ++i)
    {
        const Lanes y = k[i] * x + state[i];
        state[i] = x - k[i] * y;
        x = y;
    }
    return x;
}

#if defined(__AVX__)
// Two runs side by side, their branches crossed: lanes (one's A, the other's A, one's B, the
// other's B), and in eight lanes twice over.
constexpr LaneCoefficients crossedBranches = { { branchA[0], branchA[0], branchB[0], branchB[0] },
                                               { branchA[1], branchA[1], branchB[1], branchB[1] },
                                               { branchA[2], branchA[2], branchB[2], branchB[2] } };
constexpr __m256 crossedBranchesTwice[3] = {
    { branchA[0], branchA[0], branchB[0], branchB[0], branchA[0], branchA[0], branchB[0], branchB[0] },
    { branchA[1], branchA[1], branchB[1], branchB[1], branchA[1], branchA[1], branchB[1], branchB[1] },
    { branchA[2], branchA[2], branchB[2], branchB[2], branchA[2], branchA[2], branchB[2], branchB[2] }
};
#endif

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

#if ! defined(__AVX2__)
// Half of tanhOfSizes: tanh |x| of two sizes in double.
inline __m128d tanhOfSizes (__m128d size) noexcept
{
    const __m128d t = tolvane::libraryFloats::powersOf2By1024ths (size * (-2048.0 * std::numbers::log2e));
    return (1.0 - t) / (1.0 + t);
}
#endif

// The sizes' share of stageTanhLanes: tanh of four sizes of at most 20, rounded to floats.
inline __m128 tanhOfSizes (__m128 size) noexcept
{
#if defined(__AVX2__)
    // The four in one register where it holds four doubles: half the divisions.
    const __m256d t = powersOf2By1024thsInFour (_mm256_cvtps_pd (size) * (-2048.0 * std::numbers::log2e));
    return _mm256_cvtpd_ps ((1.0 - t) / (1.0 + t));
#else
    const __m128 low = _mm_cvtpd_ps (tanhOfSizes (_mm_cvtps_pd (size)));
    const __m128 high = _mm_cvtpd_ps (tanhOfSizes (_mm_cvtps_pd (_mm_movehl_ps (size, size))));
    return _mm_movelh_ps (low, high);
#endif
}

// The stage's own tanh of four floats: e^(-2 |x|) in double from the shared fine powers of two
// (within 7e-12), (1 - t) / (1 + t) in double and one rounding to a float, which comes within
// 3e-8 of the true value (one from the library's float exponential comes within 2e-7). Past
// |x| = 20 tanh is 1 in double; a NaN takes that size too.
inline __m128 stageTanhLanes (__m128 x) noexcept
{
    const __m128 sign = _mm_castsi128_ps (_mm_set1_epi32 (static_cast<int> (0x80000000u)));
    const __m128 size = _mm_min_ps (_mm_andnot_ps (sign, x), _mm_set1_ps (20.0f));
    return _mm_or_ps (tanhOfSizes (size), _mm_and_ps (x, sign));
}

#if defined(__AVX__)
// stageTanhLanes of eight floats, the signs and sizes in one register.
inline __m256 stageTanhLanes (__m256 x) noexcept
{
    const __m256 sign = _mm256_castsi256_ps (_mm256_set1_epi32 (static_cast<int> (0x80000000u)));
    const __m256 size = _mm256_min_ps (_mm256_andnot_ps (sign, x), _mm256_set1_ps (20.0f));
    const __m256 sizes = _mm256_set_m128 (tanhOfSizes (_mm256_extractf128_ps (size, 1)), tanhOfSizes (_mm256_castps256_ps128 (size)));
    return _mm256_or_ps (sizes, _mm256_and_ps (x, sign));
}
#endif
} // namespace

void TubePreamp::stageTanhs (float* x, int n) noexcept
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps (x + i, stageTanhLanes (_mm_loadu_ps (x + i)));
    for (; i < n; ++i)
        x[i] = _mm_cvtss_f32 (stageTanhLanes (_mm_set_ss (x[i])));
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
    static constexpr double amplitudes[2] = { 0.3, 0.6 };

    std::array<double, 64> sine {};
    std::array<int, 64> first {};
    // The points that are their own first, in order, and where each point's first stands among them.
    std::array<int, 64> distinct {};
    std::array<int, 64> slot {};
    int distinctCount = 0;
    // The sum of the squares of each amplitude's points, as the curve adds them up.
    double squares[2] {};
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
        if (j == k)
        {
            points.slot[static_cast<size_t> (k)] = points.distinctCount;
            points.distinct[static_cast<size_t> (points.distinctCount++)] = k;
        }
        else
            points.slot[static_cast<size_t> (k)] = points.slot[static_cast<size_t> (j)];
    }
    for (int a = 0; a < 2; ++a)
    {
        double sx = 0.0;
        for (int k = 0; k < 64; ++k)
        {
            const double x = CurvePoints::amplitudes[a] * points.sine[static_cast<size_t> (k)];
            sx += x * x;
        }
        points.squares[a] = sx;
    }
    return points;
}();

using Double2 = double __attribute__ ((vector_size (16)));

constexpr double inverseFactorial (int n) noexcept
{
    double factorial = 1.0;
    for (int i = 2; i <= n; ++i)
        factorial *= i;
    return 1.0 / factorial;
}

// tanh |x| = -u / (2 + u) for u = e^(-2 |x|) - 1, worked as e^-1 itself so that small |x| lose
// nothing to cancellation. -2 |x| = (64 e + j) ln 2 / 64 + r with |r| <= ln 2 / 128; then
// u = (2^(j / 64) 2^e - 1) + 2^(j / 64) 2^e (e^r - 1), the power from the shared table as a double
// and the part it rounded away, and e^r - 1 by its series to r^6 (the first term left out is
// below 1e-17 of it). Past |x| = 20 tanh is 1 to the last place.
inline Double2 tanhLanes (Double2 x) noexcept
{
    using tolvane::logcosh::Constants;
    const auto constant = [] (int i) { return tolvane::logcosh::constants.pairs[i][0]; };
    const __m128d sign = _mm_set1_pd (-0.0);
    // min_pd gives its second operand where either is a NaN, so a NaN stays one.
    const Double2 a = (Double2) _mm_min_pd (_mm_set1_pd (20.0), _mm_andnot_pd (sign, (__m128d) x));
    const Double2 z = -2.0 * a;
    const __m128i k = _mm_cvtpd_epi32 ((__m128d) (z * constant (Constants::sixtyFourOverLn2)));
    const Double2 kd = (Double2) _mm_cvtepi32_pd (k);
    const Double2 r = (z - kd * constant (Constants::ln2Hi)) - kd * constant (Constants::ln2Lo);
    const __m128i j = _mm_and_si128 (k, _mm_set1_epi32 (63));
    const __m128d power0 = _mm_load_pd (tolvane::logcosh::tables.powers[_mm_cvtsi128_si32 (j)]);
    const __m128d power1 = _mm_load_pd (tolvane::logcosh::tables.powers[_mm_cvtsi128_si32 (_mm_shuffle_epi32 (j, 1))]);
    // 2^e for e in -58..0 straight into the exponent bits.
    const __m128i biased = _mm_add_epi32 (_mm_srai_epi32 (k, 6), _mm_set1_epi32 (1023));
    const Double2 scale = (Double2) _mm_slli_epi64 (_mm_unpacklo_epi32 (biased, _mm_setzero_si128()), 52);
    const Double2 power = (Double2) _mm_unpacklo_pd (power0, power1) * scale;
    const Double2 powerLow = (Double2) _mm_unpackhi_pd (power0, power1) * scale;
    const Double2 r2 = r * r;
    const Double2 series = r + r2 * ((inverseFactorial (2) + inverseFactorial (3) * r)
                                     + r2 * ((inverseFactorial (4) + inverseFactorial (5) * r) + r2 * inverseFactorial (6)));
    const Double2 u = (power - 1.0) + (powerLow + power * series);
    const Double2 y = -u / (2.0 + u);
    return (Double2) _mm_or_pd (_mm_andnot_pd (sign, (__m128d) y), _mm_and_pd (sign, (__m128d) x));
}

// How far the make-up from curveTanhs may lie from the library's, in proportion. Both tanh are
// within a few units (2^-52) of the truth; the inner one's error grows where the curve takes
// tanh 0.08 away, by at most 1 / 0.014 for the smallest point (0.3 sin (pi / 64) at unit gain), so
// each point's value differs by under 1e-13 of itself, the sums of squares (with both sides'
// roundings) by under 3e-13, their quotients' product by under 7e-13 and its fourth root by
// under 2e-13. Five times that leaves room for a library a few units less close than measured.
constexpr double makeUpTolerance = 1.0e-12;
} // namespace

void TubePreamp::curveTanhs (double* x, int n) noexcept
{
    int i = 0;
    for (; i + 2 <= n; i += 2)
    {
        Double2 v;
        std::memcpy (&v, x + i, sizeof v);
        v = tanhLanes (v);
        std::memcpy (x + i, &v, sizeof v);
    }
    if (i < n)
        x[i] = tanhLanes (Double2 { x[i], 0.0 })[0];
}

TubePreamp::Curve TubePreamp::computeCurveWithLibrary (float drive)
{
    const double e = std::clamp (drive, 0.0f, 1.0f);
    const double gi = std::pow (10.0, 14.0 * std::pow (e, 1.3) / 20.0);
    const double go = std::pow (10.0, 4.0 * e / 20.0);
    const double t08 = std::tanh (0.08);
    double ratioProduct = 1.0;
    for (double amplitude : CurvePoints::amplitudes)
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

std::optional<TubePreamp::Curve> TubePreamp::computeCurveWithOwnTanh (float drive) noexcept
{
    if (std::isnan (drive))
        return std::nullopt;
    const double e = std::clamp (drive, 0.0f, 1.0f);
    const double gi = std::pow (10.0, 14.0 * std::pow (e, 1.3) / 20.0);
    const double go = std::pow (10.0, 4.0 * e / 20.0);
    const double t08 = std::tanh (0.08);
    // Each amplitude's distinct points side by side, so both trips through the curve run as lanes.
    const int count = curvePoints.distinctCount;
    double curved[2 * 64];
    for (int a = 0; a < 2; ++a)
        for (int d = 0; d < count; ++d)
        {
            const double x = CurvePoints::amplitudes[a] * curvePoints.sine[static_cast<size_t> (curvePoints.distinct[static_cast<size_t> (d)])];
            curved[a * count + d] = x * gi + 0.08;
        }
    curveTanhs (curved, 2 * count);
    for (int i = 0; i < 2 * count; ++i)
        curved[i] = go * (curved[i] - t08);
    curveTanhs (curved, 2 * count);

    double ratioProduct = 1.0;
    for (int a = 0; a < 2; ++a)
    {
        double sy = 0.0;
        for (int k = 0; k < 64; ++k)
        {
            const double y = curved[a * count + curvePoints.slot[static_cast<size_t> (k)]];
            sy += y * y;
        }
        ratioProduct *= curvePoints.squares[a] / std::max (sy, 1.0e-12);
    }
    const double m = std::pow (ratioProduct, 0.25);
    // Every double within the tolerance of m rounds to one float, so the library's m does too.
    const float makeUp = static_cast<float> (m * (1.0 - makeUpTolerance));
    if (makeUp != static_cast<float> (m * (1.0 + makeUpTolerance)))
        return std::nullopt;
    return Curve { static_cast<float> (gi), static_cast<float> (go), makeUp };
}

TubePreamp::Curve TubePreamp::computeCurve (float drive)
{
    if (const auto curve = computeCurveWithOwnTanh (drive))
        return *curve;
    return computeCurveWithLibrary (drive);
}

void TubePreamp::prepare (double sampleRate)
{
    const double fs4 = 4.0 * sampleRate;
    tanhOffset = 0.08f;
    stageTanhs (&tanhOffset, 1); // the same function as the stage, so silence stays 0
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
    divisor = divisorTop = divisorBottom = 1.0;
}

// The sags of two preamps as lanes 0 and 1 of one (a preamp alone takes lane 0 beside a silent
// one), so that both chains of dependent steps go at the pace of one. Each step: the high-pass,
// the drive |d| divided by k = 1 - 0.3 env, t = e^(-2 |d| / k), the level k (1 - t) / (1 + t), and
// the envelope moving toward it at the attack's or release's rate. Only the envelope feeds back,
// so the chain runs from one step's t to the next: the envelope is kept as k itself,
// k' = k (1 - c) + c - 0.3 c level, which with the level written out is the fraction
// ((A - Bk) + (A + Bk) t) / (1 + t) for A = k (1 - c) + c and Bk = 0.3 c k, both known before t
// is. So the next step's quotient |d'| (1 + t) / ((A - Bk) + (A + Bk) t) takes one division from t,
// and attack or release (level > env, which is t (1 - 0.7 k) < 1.3 k - 1) one product and one
// compare beside it; the level and k itself hang off the chain. All in double, where the
// exponential's own working is, so nothing is rounded to a float and back on the way.
struct TubePreamp::SagLanes
{
    __m128d b0, b1, b2, a1, a2, s1, s2;
    __m128 offset, low, lowCoefficient;
    // k, and k as the fraction top / bottom that the next step divides by.
    __m128d divisor, top, bottom;
    __m128d rise, fall, keepRising, keepFalling, depthRising, depthFalling;

    // A preamp that is never heard: its lane stays at rest, all zeros and k = 1.
    static const TubePreamp silent;

    SagLanes (const TubePreamp& a, const TubePreamp& b) noexcept
    {
        const auto lanes = [&] (auto get) { return _mm_setr_pd (get (a), get (b)); };
        const auto floatLanes = [&] (auto get) { return _mm_setr_ps (get (a), get (b), 0.0f, 0.0f); };
        b0 = lanes ([] (const TubePreamp& p) { return p.highPass.b0; });
        b1 = lanes ([] (const TubePreamp& p) { return p.highPass.b1; });
        b2 = lanes ([] (const TubePreamp& p) { return p.highPass.b2; });
        a1 = lanes ([] (const TubePreamp& p) { return p.highPass.a1; });
        a2 = lanes ([] (const TubePreamp& p) { return p.highPass.a2; });
        s1 = lanes ([] (const TubePreamp& p) { return p.highPass.s1; });
        s2 = lanes ([] (const TubePreamp& p) { return p.highPass.s2; });
        offset = floatLanes ([] (const TubePreamp& p) { return p.tanhOffset; });
        low = floatLanes ([] (const TubePreamp& p) { return p.lowState; });
        lowCoefficient = floatLanes ([] (const TubePreamp& p) { return p.lowCoefficient; });
        divisor = lanes ([] (const TubePreamp& p) { return p.divisor; });
        top = lanes ([] (const TubePreamp& p) { return p.divisorTop; });
        bottom = lanes ([] (const TubePreamp& p) { return p.divisorBottom; });
        rise = lanes ([] (const TubePreamp& p) { return static_cast<double> (p.attack); });
        fall = lanes ([] (const TubePreamp& p) { return static_cast<double> (p.release); });
        keepRising = 1.0 - rise;
        keepFalling = 1.0 - fall;
        depthRising = 0.3 * rise;
        depthFalling = 0.3 * fall;
    }

    void storeLane (TubePreamp& p, int lane) const noexcept
    {
        p.highPass.s1 = s1[lane];
        p.highPass.s2 = s2[lane];
        p.lowState = low[lane];
        p.divisor = divisor[lane];
        p.divisorTop = top[lane];
        p.divisorBottom = bottom[lane];
    }

    // mask's lanes are all ones or all zeros, so the one blend where the copy has it gives what
    // the three logical steps give.
    static __m128d select (__m128d mask, __m128d ifSet, __m128d otherwise) noexcept
    {
#if defined(__AVX__)
        return _mm_blendv_pd (otherwise, ifSet, mask);
#else
        return _mm_or_pd (_mm_and_pd (mask, ifSet), _mm_andnot_pd (mask, otherwise));
#endif
    }

    // The stage's output for lane 0's x (already through the curve) driven by its g, and for lane
    // 1's; the lows go to `lows`. Whatever lanes 2 and 3 give is never read.
    __m128 step (__m128 x, __m128 g, __m128& lows) noexcept
    {
        const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        const __m128 sign = _mm_castsi128_ps (_mm_set1_epi32 (static_cast<int> (0x80000000u)));
        // e^(-2 a) = 2^(a times this / 1024).
        constexpr double exponentScale = -2048.0 * std::numbers::log2e;
        // Past this drive tanh (|d| / k) is 1 in double for every k (0.7 .. 1), so larger ones
        // (and a NaN, which min_pd turns into it) take it, and the exponential stays in its range.
        constexpr double driveReach = 20.0;

        // The high-pass, the drive and the next envelope's two ways, ahead of the chain.
        const __m128d in = _mm_cvtps_pd (_mm_sub_ps (x, offset));
        const __m128d y = b0 * in + s1;
        s1 = b1 * in - a1 * y + s2;
        s2 = b2 * in - a2 * y;
        const __m128 drive = _mm_mul_ps (_mm_cvtpd_ps (y), g);
        const __m128d scaledSize = _mm_min_pd (_mm_cvtps_pd (_mm_and_ps (drive, magnitude)), _mm_set1_pd (driveReach)) * exponentScale;
        const __m128d k = divisor;
        const __m128d pullRising = k * keepRising + rise, pullFalling = k * keepFalling + fall;
        const __m128d sagRising = k * depthRising, sagFalling = k * depthFalling;
        const __m128d slope = 1.0 - 0.7 * k, threshold = 1.3 * k - 1.0;

        // The chain: from the last step's fraction to this step's t, to the next fraction.
        const __m128d t = tolvane::libraryFloats::powersOf2By1024ths (scaledSize * bottom / top);
        const __m128d onePlusT = 1.0 + t;
        const __m128d rising = _mm_cmplt_pd (t * slope, threshold);
        top = select (rising, (pullRising - sagRising) + (pullRising + sagRising) * t,
                      (pullFalling - sagFalling) + (pullFalling + sagFalling) * t);
        bottom = onePlusT;

        // Off the chain: tanh (|d| / k), the level and k itself.
        const __m128d q = (1.0 - t) / onePlusT;
        divisor = select (rising, pullRising, pullFalling) - select (rising, sagRising, sagFalling) * q;
        const __m128 level = _mm_cvtpd_ps (k * q);
        // Where the drive's sign is not the level's (a zero) the level is 0, and that -0 meets
        // the lows' +0 before anything else reads it.
        const __m128 m = _mm_or_ps (level, _mm_and_ps (drive, sign));
        low = _mm_add_ps (low, _mm_mul_ps (_mm_sub_ps (m, low), lowCoefficient));
        lows = _mm_mul_ps (_mm_set1_ps (1.6f), low);
        return _mm_sub_ps (m, low);
    }
};

const TubePreamp TubePreamp::SagLanes::silent {};

// The sag is one long chain of dependent steps that leaves most of the processor idle, and only it
// feeds back, so each input sample's doubling and curve run a sample ahead of it and its lows'
// clipping and halvings a sample behind, all in the one loop, where they fill the chain's waits
// instead of queueing before and after it.
class TubePreamp::Run
{
public:
    Run (TubePreamp& stage, const Block& block) noexcept
        : preamp (stage), in (block.in), out (block.out), gi (block.inputGains), go (block.outputGains)
    {
        loadBranches (stage.up1, first);
        for (int i = 0; i < 3; ++i)
            upState[i] = Float4 { stage.up2a.stateA[i], stage.up2a.stateB[i], stage.up2b.stateA[i], stage.up2b.stateB[i] };
        loadBranches (stage.down1, last);
        previous0 = stage.down2a.previousB;
        previous1 = stage.down2b.previousB;
        previous = stage.down1.previousB;
        for (int i = 0; i < 3; ++i)
            downState[i] = Float4 { stage.down2a.stateA[i], stage.down2a.stateB[i], stage.down2b.stateA[i], stage.down2b.stateB[i] };
    }

    // The first doubling's two branches in lanes 0 and 1, then the second's two half-bands side
    // by side: lanes (u0 through branch A, u0 through B, u1 through A, u1 through B), which are
    // the stream's four samples in order, with the input gain applied; not yet curved, so that a
    // loop can put a step of the sag between the doubling and the curve.
    Float4 doubleTwice (int n) noexcept
    {
        const Float4 u = allPassLanes (Float4 { in[n], in[n], 0.0f, 0.0f }, first, bothBranches);
        return allPassLanes (Float4 { u[0], u[0], u[1], u[1] }, upState, pairedBranches) * gi[n] + 0.08f;
    }

    Float4 upsample (int n) noexcept { return stageTanhLanes (doubleTwice (n)); }

    // Likewise the first halving's two half-bands, lanes (s0 A, s1 B, s2 A, s3 B), the lows
    // clipping softer, and then the halving's sums and the last halving's two branches.
    Float4 halveOnce (Float4 sagged, Float4 lows) noexcept
    {
        const Float4 clipped = stageTanhLanes (lows);
        return allPassLanes (sagged + clipped / 1.6f, downState, pairedBranches);
    }

    void halveAgain (int n, Float4 v) noexcept
    {
        const float d0 = 0.5f * (v[0] + previous0);
        previous0 = v[1];
        const float d1 = 0.5f * (v[2] + previous1);
        previous1 = v[3];
        const Float4 e = allPassLanes (Float4 { d0, d1, 0.0f, 0.0f }, last, bothBranches);
        out[n] = 0.5f * (e[0] + previous);
        previous = e[1];
    }

    void downsample (int n, Float4 sagged, Float4 lows) noexcept { halveAgain (n, halveOnce (sagged, lows)); }

    // The stream goes from the doubling to the sag and on to the halving in registers: a value
    // stored in pieces and loaded whole (or the other way) cannot be forwarded from the store,
    // and the load would wait for the stores to retire, and with it the rest of the loop.

    // process's loop over count input samples, the sag in lane 0 beside a silent lane. The other
    // work stands between the sag's steps in quarters, each where what it reads is ready, so
    // that it fills the processor's window while a step waits: a sample's doubling ahead of the
    // first step and its curve after, the halvings of the sample before, whose last step ended
    // the loop's last turn, after the second and third.
    void runAlone (int count) noexcept
    {
        SagLanes sag (preamp, SagLanes::silent);
        Float4 curved = upsample (0), doubled {}, sagged {}, lows {}, halved {};
        for (int n = 0; n < count; ++n)
        {
            const bool ahead = n + 1 < count, behind = n > 0;
            const __m128 g = _mm_set_ss (go[n]);
            const Float4 x = curved;
            const auto sagStep = [&] (int i, __m128& lowsOut) { return sag.step (_mm_set_ss (x[i]), g, lowsOut); };
            __m128 l0, l1, l2, l3;
            if (ahead)
                doubled = doubleTwice (n + 1);
            const __m128 y0 = sagStep (0, l0);
            if (ahead)
                curved = stageTanhLanes (doubled);
            const __m128 y1 = sagStep (1, l1);
            if (behind)
                halved = halveOnce (sagged, lows);
            const __m128 y2 = sagStep (2, l2);
            if (behind)
                halveAgain (n - 1, halved);
            const __m128 y3 = sagStep (3, l3);
            sagged = _mm_movelh_ps (_mm_unpacklo_ps (y0, y1), _mm_unpacklo_ps (y2, y3));
            lows = _mm_movelh_ps (_mm_unpacklo_ps (l0, l1), _mm_unpacklo_ps (l2, l3));
        }
        downsample (count - 1, sagged, lows);
        sag.storeLane (preamp, 0);
    }

    // The same loop for two runs at once, the two sags as the lanes of one.
    static void runTogether (Run& a, Run& b, int count) noexcept;

    void store() noexcept
    {
        storeBranches (first, preamp.up1);
        for (int i = 0; i < 3; ++i)
        {
            preamp.up2a.stateA[i] = upState[i][0];
            preamp.up2a.stateB[i] = upState[i][1];
            preamp.up2b.stateA[i] = upState[i][2];
            preamp.up2b.stateB[i] = upState[i][3];
        }
        storeBranches (last, preamp.down1);
        preamp.down1.previousB = previous;
        preamp.down2a.previousB = previous0;
        preamp.down2b.previousB = previous1;
        for (int i = 0; i < 3; ++i)
        {
            preamp.down2a.stateA[i] = downState[i][0];
            preamp.down2a.stateB[i] = downState[i][1];
            preamp.down2b.stateA[i] = downState[i][2];
            preamp.down2b.stateB[i] = downState[i][3];
        }
    }

private:
#if defined(__AVX__)
    class Joined;
#endif
    TubePreamp& preamp;
    const float* const in;
    float* const out;
    const float* const gi;
    const float* const go;
    Float4 first[3], upState[3], last[3], downState[3];
    float previous0, previous1, previous;
};

#if defined(__AVX__)
// Where the registers hold eight floats, the two runs' doublings and halvings share them. The
// stream's four samples of each run interleave with the other's, lanes (a0, b0, a1, b1) and
// (a2, b2, a3, b3), which are the pairs the sag takes in turn; samples 0 and 2 go through
// branch A, 1 and 3 through B. The first doubling and the last halving hold both runs' two
// branches in one register of four, (a through A, b through A, a through B, b through B).
class TubePreamp::Run::Joined
{
public:
    Joined (Run& one, Run& other) noexcept : a (one), b (other)
    {
        for (int i = 0; i < 3; ++i)
        {
            doubling[i] = crossed (a.first[i], b.first[i]);
            up[i] = interleaved (a.upState[i], b.upState[i]);
            down[i] = interleaved (a.downState[i], b.downState[i]);
            halving[i] = crossed (a.last[i], b.last[i]);
        }
        halvingsBefore = Float4 { a.previous0, b.previous0, a.previous1, b.previous1 };
        before = Float4 { a.previous, b.previous, 0.0f, 0.0f };
    }

    // The states back to the two runs.
    void leave() noexcept
    {
        for (int i = 0; i < 3; ++i)
        {
            uncross (doubling[i], a.first[i], b.first[i]);
            uninterleave (up[i], a.upState[i], b.upState[i]);
            uninterleave (down[i], a.downState[i], b.downState[i]);
            uncross (halving[i], a.last[i], b.last[i]);
        }
        a.previous0 = halvingsBefore[0];
        b.previous0 = halvingsBefore[1];
        a.previous1 = halvingsBefore[2];
        b.previous1 = halvingsBefore[3];
        a.previous = before[0];
        b.previous = before[1];
    }

    // Both runs' four samples at four times the rate, input gain applied, not yet curved, so
    // that the loop can put a step of the sag before the curve.
    __m256 doubleTwice (int n) noexcept
    {
        const Float4 u = allPassLanes (Float4 { a.in[n], b.in[n], a.in[n], b.in[n] }, doubling, crossedBranches);
        const __m128 gains = _mm_unpacklo_ps (_mm_set_ss (a.gi[n]), _mm_set_ss (b.gi[n]));
        const __m128 gainsTwice = _mm_movelh_ps (gains, gains);
        return allPassLanes (_mm256_set_m128 (_mm_movehl_ps (u, u), _mm_movelh_ps (u, u)), up, crossedBranchesTwice)
                   * _mm256_set_m128 (gainsTwice, gainsTwice)
               + 0.08f;
    }

    // The halvings likewise in two calls: the lows clipped and the first halving's branches,
    // then the halving's sums and the last halving.
    __m256 halveOnce (__m256 sagged, __m256 lows) noexcept
    {
        const __m256 clipped = stageTanhLanes (lows);
        return allPassLanes (sagged + clipped / 1.6f, down, crossedBranchesTwice);
    }

    void halveAgain (int n, __m256 branches) noexcept
    {
        const __m128 early = _mm256_castps256_ps128 (branches), late = _mm256_extractf128_ps (branches, 1);
        const Float4 d = 0.5f * (_mm_movelh_ps (early, late) + halvingsBefore);
        halvingsBefore = _mm_movehl_ps (late, early);
        const Float4 e = allPassLanes (d, halving, crossedBranches);
        const Float4 o = 0.5f * (e + before);
        before = _mm_movehl_ps (e, e);
        a.out[n] = o[0];
        b.out[n] = o[1];
    }

private:
    static Float4 crossed (Float4 x, Float4 y) noexcept { return Float4 { x[0], y[0], x[1], y[1] }; }

    static void uncross (Float4 v, Float4& x, Float4& y) noexcept
    {
        x = Float4 { v[0], v[2], 0.0f, 0.0f };
        y = Float4 { v[1], v[3], 0.0f, 0.0f };
    }

    static __m256 interleaved (Float4 x, Float4 y) noexcept
    {
        return _mm256_set_m128 (_mm_unpackhi_ps (x, y), _mm_unpacklo_ps (x, y));
    }

    static void uninterleave (__m256 v, Float4& x, Float4& y) noexcept
    {
        const __m128 low = _mm256_castps256_ps128 (v), high = _mm256_extractf128_ps (v, 1);
        x = _mm_shuffle_ps (low, high, _MM_SHUFFLE (2, 0, 2, 0));
        y = _mm_shuffle_ps (low, high, _MM_SHUFFLE (3, 1, 3, 1));
    }

    Run &a, &b;
    Float4 doubling[3], halving[3], halvingsBefore, before;
    __m256 up[3], down[3];
};

// The sag takes each pair straight from the doubling's lanes, and its outputs go to the halving
// as pairs. The other work stands between the steps in quarters, each where what it reads is
// ready: a sample's doubling ahead of the first step (it reads only the input) and its curve
// after, and the halvings of the sample before, whose last step ended the loop's last turn,
// after the second and third.
void TubePreamp::Run::runTogether (Run& a, Run& b, int count) noexcept
{
    SagLanes sag (a.preamp, b.preamp);
    Joined both (a, b);
    __m256 curved = stageTanhLanes (both.doubleTwice (0)), doubled {}, sagged {}, lows {}, halved {};
    for (int n = 0; n < count; ++n)
    {
        const bool ahead = n + 1 < count, behind = n > 0;
        const __m128 g = _mm_unpacklo_ps (_mm_set_ss (a.go[n]), _mm_set_ss (b.go[n]));
        const __m128 early = _mm256_castps256_ps128 (curved), late = _mm256_extractf128_ps (curved, 1);
        __m128 l0, l1, l2, l3;
        if (ahead)
            doubled = both.doubleTwice (n + 1);
        const __m128 y0 = sag.step (early, g, l0);
        if (ahead)
            curved = stageTanhLanes (doubled);
        const __m128 y1 = sag.step (_mm_movehl_ps (early, early), g, l1);
        if (behind)
            halved = both.halveOnce (sagged, lows);
        const __m128 y2 = sag.step (late, g, l2);
        if (behind)
            both.halveAgain (n - 1, halved);
        const __m128 y3 = sag.step (_mm_movehl_ps (late, late), g, l3);
        sagged = _mm256_set_m128 (_mm_movelh_ps (y2, y3), _mm_movelh_ps (y0, y1));
        lows = _mm256_set_m128 (_mm_movelh_ps (l2, l3), _mm_movelh_ps (l0, l1));
    }
    both.halveAgain (count - 1, both.halveOnce (sagged, lows));
    both.leave();
    sag.storeLane (a.preamp, 0);
    sag.storeLane (b.preamp, 1);
}
#else
// Each run's work in its own lanes, placed between the sag's steps as runAlone places it. Each
// step takes its two samples in lanes 0 and 1 (what lanes 2 and 3 carry is never read).
void TubePreamp::Run::runTogether (Run& a, Run& b, int count) noexcept
{
    SagLanes sag (a.preamp, b.preamp);
    Float4 curvedA = a.upsample (0), curvedB = b.upsample (0);
    Float4 saggedA {}, saggedB {}, lowsA {}, lowsB {};
    for (int n = 0; n < count; ++n)
    {
        const bool ahead = n + 1 < count, behind = n > 0;
        const __m128 g = _mm_unpacklo_ps (_mm_set_ss (a.go[n]), _mm_set_ss (b.go[n]));
        const __m128 early = _mm_unpacklo_ps (curvedA, curvedB), late = _mm_unpackhi_ps (curvedA, curvedB);
        __m128 l0, l1, l2, l3;
        Float4 doubledA {}, doubledB {}, halvedA {}, halvedB {};
        if (ahead)
        {
            doubledA = a.doubleTwice (n + 1);
            doubledB = b.doubleTwice (n + 1);
        }
        const __m128 y0 = sag.step (early, g, l0);
        if (ahead)
        {
            curvedA = stageTanhLanes (doubledA);
            curvedB = stageTanhLanes (doubledB);
        }
        const __m128 y1 = sag.step (_mm_movehl_ps (early, early), g, l1);
        if (behind)
        {
            halvedA = a.halveOnce (saggedA, lowsA);
            halvedB = b.halveOnce (saggedB, lowsB);
        }
        const __m128 y2 = sag.step (late, g, l2);
        if (behind)
        {
            a.halveAgain (n - 1, halvedA);
            b.halveAgain (n - 1, halvedB);
        }
        const __m128 y3 = sag.step (_mm_movehl_ps (late, late), g, l3);
        // Lanes (a0, a1, b0, b1) and (a2, a3, b2, b3), then each run's four in order.
        const __m128 y01 = _mm_unpacklo_ps (y0, y1), y23 = _mm_unpacklo_ps (y2, y3);
        const __m128 l01 = _mm_unpacklo_ps (l0, l1), l23 = _mm_unpacklo_ps (l2, l3);
        saggedA = _mm_movelh_ps (y01, y23);
        saggedB = _mm_movehl_ps (y23, y01);
        lowsA = _mm_movelh_ps (l01, l23);
        lowsB = _mm_movehl_ps (l23, l01);
    }
    a.downsample (count - 1, saggedA, lowsA);
    b.downsample (count - 1, saggedB, lowsB);
    sag.storeLane (a.preamp, 0);
    sag.storeLane (b.preamp, 1);
}
#endif

void TubePreamp::process (const float* in, float* out, const float* gi, const float* go, int count) noexcept
{
    Run run (*this, { in, out, gi, go });
    run.runAlone (count);
    run.store();
}

void TubePreamp::processPair (TubePreamp& a, const Block& blockA, TubePreamp& b, const Block& blockB, int count) noexcept
{
    Run runA (a, blockA), runB (b, blockB);
    Run::runTogether (runA, runB, count);
    runA.store();
    runB.store();
}

} // namespace krvn::dsp
