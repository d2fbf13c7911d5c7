#include "plugins/korvalen/engine/space/ReverbTank.h"

#include "plugins/korvalen/engine/dsp/FilterDesign.h"
#include "shared/effects/EffectMath.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <immintrin.h>

namespace krvn::dsp
{
namespace
{
constexpr float baseLengthsMs[8] = { 23.1f, 27.7f, 31.3f, 36.9f, 41.3f, 45.7f, 51.1f, 57.7f };
constexpr float tapAFractions[8] = { 0.21f, 0.63f, 0.37f, 0.79f, 0.29f, 0.55f, 0.43f, 0.71f };
constexpr float tapASigns[8] = { 1, -1, 1, -1, -1, 1, -1, 1 };
constexpr float tapBFractions[8] = { 0.57f, 0.27f, 0.73f, 0.33f, 0.67f, 0.23f, 0.81f, 0.47f };
constexpr float tapBSigns[8] = { -1, 1, 1, -1, 1, -1, -1, 1 };
constexpr float modulationRates[8] = { 0.63f, 0.79f, 0.91f, 1.0f, 1.07f, 1.19f, 1.31f, 1.43f };
constexpr float diffuserMs[4] = { 4.7f, 3.6f, 12.7f, 9.3f };
constexpr float diffuserGain = 0.6f;
// Where the series' sines may stand in for the library's: their reduction holds below 2^20, and
// 2^-46 is some fifty times the distance of either from the true sine.
constexpr double sineRange = 0x1p20;
constexpr double sineReach = 0x1p-46;
} // namespace

void ReverbTank::prepare (double fs, float newScale, float preDelayMs, float dampingHz, float newTapGain)
{
    sampleRate = fs;
    scale = newScale;
    tapGain = newTapGain;
    for (int i = 0; i < 8; ++i)
    {
        lengths[i] = static_cast<float> (baseLengthsMs[i] * scale * 0.001 * fs);
        lines[i].setMinimumLength (static_cast<int> (lengths[i] + 0.009 * fs) + 8);
        tapA[i] = std::max (1, static_cast<int> (lengths[i] * tapAFractions[i]));
        tapB[i] = std::max (1, static_cast<int> (lengths[i] * tapBFractions[i]));
    }
    shortestTap = std::min (*std::min_element (tapA, tapA + 8), *std::min_element (tapB, tapB + 8));
    preDelayLength = std::max (1, static_cast<int> (preDelayMs * 0.001 * fs));
    preDelayLine.setMinimumLength (preDelayLength + 10);
    for (int j = 0; j < 4; ++j)
    {
        diffuserLengths[j] = std::max (1, static_cast<int> (std::max (scale, 0.5f) * diffuserMs[j] * 0.001 * fs));
        diffusers[j].setMinimumLength (diffuserLengths[j] + 10);
    }
    dampingCoefficient = static_cast<float> (onePoleCoefficient (fs, std::min (0.45 * fs, static_cast<double> (dampingHz))));
    decayGainsFor = -1.0;
    writtenSinceClear = 0; // the lines were sized just now, all zero
    clear();
}

void ReverbTank::clear()
{
    SpreadClear now;
    clear (now);
    now.finish();
}

void ReverbTank::clear (SpreadClear& later)
{
    for (int i = 0; i < 8; ++i)
    {
        lines[i].clearAfterWrites (writtenSinceClear, later);
        modulationStart[i] = modulationEnd[i] = 0.0f;
        dampingState[i] = 0.0f;
    }
    preDelayLine.clearAfterWrites (writtenSinceClear, later);
    for (auto& d : diffusers)
        d.clearAfterWrites (writtenSinceClear, later);
    writtenSinceClear = 0;
}

void ReverbTank::countWrites (int count) noexcept
{
    writtenSinceClear = std::min (writtenSinceClear, writesCap) + count;
}

void ReverbTank::update (float decaySeconds, float modDepth, float sharedDepth, double seconds, int count,
                         float dampingFactor)
{
    const double t = std::max (static_cast<double> (decaySeconds), 0.1);
    if (t != decayGainsFor)
    {
        decayGainsFor = t;
        for (int i = 0; i < 8; ++i)
            decayGains[i] = static_cast<float> (std::pow (10.0, -3.0 * lengths[i] / (sampleRate * t))); // -60 dB after t
    }
    dampingAmount = dampingFactor > 0.0f ? static_cast<float> (std::clamp (dampingFactor / t, 0.05, 1.0)) : 1.0f;

    // The nine sines come in pairs from a series within about 1e-15 of the true sine, as is the
    // library's. A target rises with both sines, so where the targets worked from either end of a
    // reach well beyond both distances round to one float, that float is the one the library's
    // sines give; where they do not (about once in 1e8), the library decides.
    const double sharedAngle = twoPi * 0.3 * seconds;
    double angles[10];
    for (int i = 0; i < 8; ++i)
        angles[i] = twoPi * 0.8 * modulationRates[i] * seconds + 0.83 * i;
    angles[8] = sharedAngle;
    angles[9] = 0.0;
    bool inRange = true;
    for (const double angle : angles)
        inRange = inRange && std::abs (angle) < sineRange;
    const auto targetOf = [this, modDepth] (double sine, double shared) {
        return static_cast<float> ((modDepth * scale * sine + shared) * 0.001 * sampleRate);
    };
    double sharedExact = 0.0;
    bool sharedWorked = false;
    const auto libraryShared = [&] {
        if (! sharedWorked)
            sharedExact = sharedDepth * std::sin (sharedAngle);
        sharedWorked = true;
        return sharedExact;
    };
    const bool bracketed = inRange && modDepth * scale >= 0.0f && sharedDepth >= 0.0f;
    double sines[10] {};
    double sharedLow = 0.0, sharedHigh = 0.0;
    if (bracketed)
    {
        for (int i = 0; i < 10; i += 2)
        {
            const brnx::dsp::Double2 pair = brnx::dsp::sinOfDoubles (brnx::dsp::Double2 { angles[i], angles[i + 1] });
            sines[i] = pair[0];
            sines[i + 1] = pair[1];
        }
        sharedLow = sharedDepth * (sines[8] - sineReach);
        sharedHigh = sharedDepth * (sines[8] + sineReach);
    }

    const float maxStep = 0.05f * static_cast<float> (count);
    for (int i = 0; i < 8; ++i)
    {
        modulationStart[i] = modulationEnd[i];
        float target = 0.0f;
        bool settled = false;
        if (bracketed)
        {
            const float low = targetOf (sines[i] - sineReach, sharedLow), high = targetOf (sines[i] + sineReach, sharedHigh);
            target = low;
            settled = std::bit_cast<std::uint32_t> (low) == std::bit_cast<std::uint32_t> (high);
        }
        if (! settled)
            target = targetOf (std::sin (angles[i]), libraryShared());
        modulationEnd[i] += std::clamp (target - modulationEnd[i], -maxStep, maxStep);
    }
}

float ReverbTank::readDelay (int i, float h) const noexcept
{
    // The box's lines are shorter than its modulation at high kaputt; a read closer than two
    // samples would reach data not yet written.
    return std::max (2.0f, lengths[i] + modulationStart[i] + (modulationEnd[i] - modulationStart[i]) * h);
}

float ReverbTank::getModulationOffset (int line) const noexcept
{
    return modulationEnd[line];
}

namespace
{
inline float cubic (float pm1, float p0, float p1, float p2, float t) noexcept
{
    return ((pm1 - 2.5f * p0 + 2.0f * p1 - 0.5f * p2 + (0.5f * (p2 - pm1) + 1.5f * (p0 - p1)) * t) * t
            + 0.5f * (p1 - pm1)) * t + p0;
}

template <typename T>
inline void butterfly (T& a, T& b) noexcept
{
    const T sum = a + b;
    b = a - b;
    a = sum;
}

// The eight-point Hadamard butterflies, in place, at strides 1, 2 and 4: on floats, or on four
// samples of each line at once.
template <typename T>
inline void hadamard (T (&y)[8]) noexcept
{
    butterfly (y[0], y[1]);
    butterfly (y[2], y[3]);
    butterfly (y[4], y[5]);
    butterfly (y[6], y[7]);
    butterfly (y[0], y[2]);
    butterfly (y[1], y[3]);
    butterfly (y[4], y[6]);
    butterfly (y[5], y[7]);
    butterfly (y[0], y[4]);
    butterfly (y[1], y[5]);
    butterfly (y[2], y[6]);
    butterfly (y[3], y[7]);
}
} // namespace

float ReverbTank::diffuse (float input) noexcept
{
    float x = preDelayLine.read (preDelayLength);
    preDelayLine.write (input);
    for (int j = 0; j < 4; ++j)
    {
        const float d = diffusers[j].read (diffuserLengths[j]);
        const float v = x + diffuserGain * d;
        diffusers[j].write (v);
        x = d - diffuserGain * v;
    }
    return x;
}

ReverbTank::Output ReverbTank::feedLines (float diffused, float h) noexcept
{
    // The eight lines' cubic reads as lanes: fetch the four neighbours of every line first, then
    // interpolate and damp all eight together. The arithmetic is the line's own, term by term.
    float pm1[8], p0[8], p1[8], p2[8], t[8];
    for (int i = 0; i < 8; ++i)
    {
        const float delay = readDelay (i, h);
        const int whole = static_cast<int> (delay);
        const float fraction = delay - static_cast<float> (whole);
        const bool onSample = fraction == 0.0f;
        const int at = lines[i].getWriteIndex() - whole - (onSample ? 0 : 1);
        const int mask = lines[i].getMask();
        const float* b = lines[i].data();
        pm1[i] = b[(at - 1) & mask];
        p0[i] = b[at & mask];
        p1[i] = b[(at + 1) & mask];
        p2[i] = b[(at + 2) & mask];
        t[i] = onSample ? 0.0f : 1.0f - fraction;
    }

    float o[8];
    const float undamped = 1.0f - dampingAmount;
    for (int i = 0; i < 8; ++i)
    {
        const float raw = cubic (pm1[i], p0[i], p1[i], p2[i], t[i]);
        dampingState[i] += (raw - dampingState[i]) * dampingCoefficient;
        o[i] = dampingState[i] + undamped * (raw - dampingState[i]);
    }

    Output out { o[0] + o[2] + o[4] + o[6], o[1] + o[3] + o[5] + o[7] };
    if (tapGain > 0.0f)
    {
        float l = 0.0f, r = 0.0f;
        for (int i = 0; i < 8; ++i)
        {
            l += tapASigns[i] * lines[i].read (tapA[i]);
            r += tapBSigns[i] * lines[i].read (tapB[i]);
        }
        out.left += tapGain * l;
        out.right += tapGain * r;
    }

    float y[8];
    for (int i = 0; i < 8; ++i)
        y[i] = o[i] * decayGains[i];
    hadamard (y);
    for (int i = 0; i < 8; ++i)
        lines[i].write (y[i] * 0.35355338f + diffused);
    return out;
}

ReverbTank::Output ReverbTank::process (float input, float h) noexcept
{
    countWrites (1);
    return feedLines (diffuse (input), h);
}

namespace
{
// What one line of the tank reads over a block: a copy of the stretch of its ring that the block's
// cubic reads reach, so that the reads need no wrap.
constexpr int windowLength = ReverbTank::maxBlock + 24;
} // namespace

bool ReverbTank::linesReadBeforeWritten (int n, Reach& reach) const noexcept
{
    // Every read of the block must reach samples written before it (the cubic's newest neighbour
    // lies one sample after its whole delay's, so two samples of room) and none the block's own
    // writes wrap onto. The read delay is monotonic in the block fraction: its ends bound it.
    if (tapGain > 0.0f && shortestTap < n)
        return false;
    const float hLast = static_cast<float> (n - 1) * (1.0f / static_cast<float> (n));
    for (int i = 0; i < 8; ++i)
    {
        const float a = readDelay (i, 0.0f), b = readDelay (i, hLast);
        const int nearest = static_cast<int> (std::min (a, b)), farthest = static_cast<int> (std::max (a, b));
        if (nearest < n + 2 || farthest + n + 3 > lines[i].getSize() || farthest - nearest + n + 6 > windowLength)
            return false;
        reach.nearest[i] = nearest;
        reach.farthest[i] = farthest;
    }
    return true;
}

#if defined(__AVX__)
namespace
{
// The block's cubic reads of one line, as feedLinesBlock's four-sample steps take them, eight
// samples at a time where the wider registers are there: each lane's arithmetic is the same, so
// the samples are the same to the bit. For a block whose reads all lie within one whole sample of
// delay and none on a whole sample; false (and nothing written) for any other.
bool cubicsOfEight (const float* window, float* out, float base, float slope, float invN, int n) noexcept
{
    using Float8 = float __attribute__ ((vector_size (32)));
    const __m256 baseLanes = _mm256_set1_ps (base), slopeLanes = _mm256_set1_ps (slope), invNLanes = _mm256_set1_ps (invN);
    const __m256 two = _mm256_set1_ps (2.0f), one = _mm256_set1_ps (1.0f), eight = _mm256_set1_ps (8.0f);
    __m256 index = _mm256_setr_ps (0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f);
    Float8 t[ReverbTank::maxBlock / 8];
    for (int j = 0; j < n; j += 8)
    {
        const __m256 delay = _mm256_max_ps (baseLanes + slopeLanes * (index * invNLanes), two);
        const __m256 fraction = delay - _mm256_cvtepi32_ps (_mm256_cvttps_epi32 (delay));
        const __m256 onSample = _mm256_cmp_ps (fraction, _mm256_setzero_ps(), _CMP_EQ_OQ);
        if (_mm256_movemask_ps (onSample) != 0)
            return false;
        t[j / 8] = one - fraction;
        index = index + eight;
    }
    for (int j = 0; j < n; j += 8)
    {
        const float* p = window + j + 1;
        Float8 pm1, p0, p1, p2;
        std::memcpy (&pm1, p - 1, sizeof pm1);
        std::memcpy (&p0, p, sizeof p0);
        std::memcpy (&p1, p + 1, sizeof p1);
        std::memcpy (&p2, p + 2, sizeof p2);
        const Float8 tt = t[j / 8];
        const Float8 y = ((pm1 - 2.5f * p0 + 2.0f * p1 - 0.5f * p2 + (0.5f * (p2 - pm1) + 1.5f * (p0 - p1)) * tt) * tt
                          + 0.5f * (p1 - pm1)) * tt + p0;
        std::memcpy (out + j, &y, sizeof y);
    }
    return true;
}
} // namespace
#endif

void ReverbTank::feedLinesBlock (const float* diffused, float* left, float* right, int n, const Reach& reach) noexcept
{
    // Line by line over the block: every read lies behind the block, so each line's cubic reads
    // run first, then the damping, taps and feedback as rows over the block's samples. Every
    // sample's arithmetic is feedLines' own, term by term and in the same order.
    alignas (32) float o[8][maxBlock];
    const float invN = 1.0f / static_cast<float> (n);
    const __m128 four = _mm_set1_ps (4.0f), two = _mm_set1_ps (2.0f), one = _mm_set1_ps (1.0f);
    const __m128 invN4 = _mm_set1_ps (invN);
    for (int i = 0; i < 8; ++i)
    {
        const float base = lengths[i] + modulationStart[i];
        const float slope = modulationEnd[i] - modulationStart[i];
        const int farthest = reach.farthest[i], nearest = reach.nearest[i];
        // window[q] holds the ring farthest + 2 - q writes ago, as far as the block reads: the
        // ring itself where that stretch lies straight in it, a copy where it wraps.
        float copy[windowLength];
        const float* window = runAt (lines[i], farthest + 2, farthest - nearest + n + 4, copy);

        float* out = o[i];
        const auto cubicFour = [out] (const float* p, __m128 tt, int j) {
            const __m128 pm1 = _mm_loadu_ps (p - 1), p0 = _mm_loadu_ps (p), p1 = _mm_loadu_ps (p + 1), p2 = _mm_loadu_ps (p + 2);
            _mm_store_ps (out + j, ((pm1 - 2.5f * p0 + 2.0f * p1 - 0.5f * p2 + (0.5f * (p2 - pm1) + 1.5f * (p0 - p1)) * tt) * tt
                                    + 0.5f * (p1 - pm1)) * tt + p0);
        };
        const __m128 base4 = _mm_set1_ps (base), slope4 = _mm_set1_ps (slope);
#if defined(__AVX__)
        if (nearest == farthest && n % 8 == 0 && cubicsOfEight (window, out, base, slope, invN, n))
            continue;
#endif
        if (nearest == farthest && n % 4 == 0)
        {
            // The whole block reads within one whole sample of delay, as it mostly does: the
            // modulation moves a line's read by less than a sample in most blocks. Each four
            // samples' positions go straight into their cubic, around window[j + 1], or
            // window[j + 2] at position 0 for a read that falls on a whole sample.
            __m128 index = _mm_setr_ps (0.0f, 1.0f, 2.0f, 3.0f);
            for (int j = 0; j < n; j += 4)
            {
                const __m128 delay = _mm_max_ps (base4 + slope4 * (index * invN4), two);
                const __m128 fraction = delay - _mm_cvtepi32_ps (_mm_cvttps_epi32 (delay));
                const __m128 onSample = _mm_cmpeq_ps (fraction, _mm_setzero_ps());
                const __m128 tt = _mm_andnot_ps (onSample, one - fraction);
                const int whole = _mm_movemask_ps (onSample);
                if (whole == 0)
                    cubicFour (window + j + 1, tt, j);
                else
                {
                    alignas (16) float t[4];
                    _mm_store_ps (t, tt);
                    for (int q = 0; q < 4; ++q)
                    {
                        const float* p = window + j + q + 1 + ((whole >> q) & 1);
                        out[j + q] = cubic (p[-1], p[0], p[1], p[2], t[q]);
                    }
                }
                index = index + four;
            }
            continue;
        }

        // Sample j's cubic reads around window[j + e[j]], e moving by one each time the delay
        // passes a whole sample. Four samples at a time; max (delay, 2) keeps 2 for a NaN too.
        alignas (16) int e[maxBlock + 4];
        alignas (16) float t[maxBlock + 4];
        {
            const __m128i offset4 = _mm_set1_epi32 (farthest + 1);
            __m128 index = _mm_setr_ps (0.0f, 1.0f, 2.0f, 3.0f);
            for (int j = 0; j < n; j += 4)
            {
                const __m128 delay = _mm_max_ps (base4 + slope4 * (index * invN4), two);
                const __m128i whole = _mm_cvttps_epi32 (delay);
                const __m128 fraction = delay - _mm_cvtepi32_ps (whole);
                // On a whole sample the cubic's position is 0: (1 - 0) x 0, written without a branch.
                const __m128 onSample = _mm_cmpeq_ps (fraction, _mm_setzero_ps());
                // onSample's lanes are -1 where set: subtracting them adds one.
                _mm_store_si128 (reinterpret_cast<__m128i*> (e + j),
                                 _mm_sub_epi32 (_mm_sub_epi32 (offset4, whole), _mm_castps_si128 (onSample)));
                _mm_store_ps (t + j, _mm_andnot_ps (onSample, one - fraction));
                index = index + four;
            }
        }
        // e changes monotonically, so four samples with the first and last e alike read one
        // stretch of the window straight, and a block with them alike reads one stretch
        // throughout, as it mostly does: the modulation moves a line's read by less than a sample
        // in most blocks.
        const auto straight = [&cubicFour, &t] (const float* p, int j) { cubicFour (p, _mm_load_ps (t + j), j); };
        int j = 0;
        if (e[0] == e[n - 1])
        {
            const float* p = window + e[0];
            for (; j + 4 <= n; j += 4)
                straight (p + j, j);
        }
        for (; j + 4 <= n; j += 4)
        {
            if (e[j] != e[j + 3])
            {
                for (int q = j; q < j + 4; ++q)
                {
                    const float* p = window + q + e[q];
                    out[q] = cubic (p[-1], p[0], p[1], p[2], t[q]);
                }
                continue;
            }
            straight (window + j + e[j], j);
        }
        for (; j < n; ++j)
        {
            const float* p = window + j + e[j];
            out[j] = cubic (p[-1], p[0], p[1], p[2], t[j]);
        }
    }

    // The damping runs its eight lines side by side, sample after sample: four lines to a
    // register, their rows turned into columns four samples at a time. Both registers step in
    // one loop, so each recursion's waits are filled by the other's.
    const __m128 c = _mm_set1_ps (dampingCoefficient);
    const __m128 undamped = _mm_set1_ps (1.0f - dampingAmount);
    const auto damp = [c, undamped] (__m128& state, __m128 raw) {
        state = state + (raw - state) * c;
        return state + undamped * (raw - state);
    };
    {
        __m128 low = _mm_loadu_ps (dampingState), high = _mm_loadu_ps (dampingState + 4);
        const auto dampFour = [&o, &damp] (__m128& state, int g, int j) {
            __m128 a = _mm_load_ps (o[g] + j), b = _mm_load_ps (o[g + 1] + j);
            __m128 x = _mm_load_ps (o[g + 2] + j), y = _mm_load_ps (o[g + 3] + j);
            _MM_TRANSPOSE4_PS (a, b, x, y);
            a = damp (state, a);
            b = damp (state, b);
            x = damp (state, x);
            y = damp (state, y);
            _MM_TRANSPOSE4_PS (a, b, x, y);
            _mm_store_ps (o[g] + j, a);
            _mm_store_ps (o[g + 1] + j, b);
            _mm_store_ps (o[g + 2] + j, x);
            _mm_store_ps (o[g + 3] + j, y);
        };
        const auto dampOne = [&o, &damp] (__m128& state, int g, int j) {
            alignas (16) float column[4];
            _mm_store_ps (column, damp (state, _mm_setr_ps (o[g][j], o[g + 1][j], o[g + 2][j], o[g + 3][j])));
            for (int k = 0; k < 4; ++k)
                o[g + k][j] = column[k];
        };
        int j = 0;
        for (; j + 4 <= n; j += 4)
        {
            dampFour (low, 0, j);
            dampFour (high, 4, j);
        }
        for (; j < n; ++j)
        {
            dampOne (low, 0, j);
            dampOne (high, 4, j);
        }
        _mm_storeu_ps (dampingState, low);
        _mm_storeu_ps (dampingState + 4, high);
    }

    for (int j = 0; j < n; ++j)
    {
        left[j] = o[0][j] + o[2][j] + o[4][j] + o[6][j];
        right[j] = o[1][j] + o[3][j] + o[5][j] + o[7][j];
    }
    if (tapGain > 0.0f)
    {
        float tl[maxBlock] {}, tr[maxBlock] {};
        for (int i = 0; i < 8; ++i)
        {
            float a[maxBlock], b[maxBlock];
            readRun (lines[i], tapA[i], n, a);
            readRun (lines[i], tapB[i], n, b);
            const float signA = tapASigns[i], signB = tapBSigns[i];
            for (int j = 0; j < n; ++j)
            {
                tl[j] += signA * a[j];
                tr[j] += signB * b[j];
            }
        }
        for (int j = 0; j < n; ++j)
        {
            left[j] += tapGain * tl[j];
            right[j] += tapGain * tr[j];
        }
    }

    // Feedback: decay gains, the Hadamard butterflies and the mix with the diffused input, four
    // samples of all eight lines at a time (eight where the wide copy's registers hold them), then
    // each line takes its block in one go.
    float gains[8];
    copyShortRun (decayGains, 8, gains);
    const auto feedback = [&gains] (auto (&y)[8], auto d) {
        for (int i = 0; i < 8; ++i)
            y[i] = y[i] * gains[i];
        hadamard (y);
        for (int i = 0; i < 8; ++i)
            y[i] = y[i] * 0.35355338f + d;
    };
    int j = 0;
#if defined(__AVX__)
    for (; j + 8 <= n; j += 8)
    {
        __m256 y[8];
        for (int i = 0; i < 8; ++i)
            y[i] = _mm256_load_ps (o[i] + j);
        feedback (y, _mm256_loadu_ps (diffused + j));
        for (int i = 0; i < 8; ++i)
            _mm256_store_ps (o[i] + j, y[i]);
    }
#endif
    for (; j + 4 <= n; j += 4)
    {
        __m128 y[8];
        for (int i = 0; i < 8; ++i)
            y[i] = _mm_load_ps (o[i] + j);
        feedback (y, _mm_loadu_ps (diffused + j));
        for (int i = 0; i < 8; ++i)
            _mm_store_ps (o[i] + j, y[i]);
    }
    for (; j < n; ++j)
    {
        float y[8];
        for (int i = 0; i < 8; ++i)
            y[i] = o[i][j];
        feedback (y, diffused[j]);
        for (int i = 0; i < 8; ++i)
            o[i][j] = y[i];
    }
    for (int i = 0; i < 8; ++i)
        lines[i].writeRun (o[i], n);
}

void ReverbTank::processBlock (const float* input, float* left, float* right, int n) noexcept
{
    // Each stage of the input path touches only its own line, so it runs the whole block in turn;
    // a line at least a block long gives the block's reads before any of its writes.
    countWrites (n);
    float x[maxBlock];
    if (preDelayLength >= n)
    {
        readRun (preDelayLine, preDelayLength, n, x);
        preDelayLine.writeRun (input, n);
    }
    else
    {
        for (int j = 0; j < n; ++j)
        {
            x[j] = preDelayLine.read (preDelayLength);
            preDelayLine.write (input[j]);
        }
    }
    for (int k = 0; k < 4; ++k)
    {
        auto& line = diffusers[k];
        const int length = diffuserLengths[k];
        if (length >= n)
        {
            // The block's reads lie behind its writes, so they can be read in place.
            float copy[maxBlock], v[maxBlock];
            const float* d = runAt (line, length, n, copy);
            for (int j = 0; j < n; ++j)
            {
                v[j] = x[j] + diffuserGain * d[j];
                x[j] = d[j] - diffuserGain * v[j];
            }
            line.writeRun (v, n);
            continue;
        }
        for (int j = 0; j < n; ++j)
        {
            const float d = line.read (length);
            const float v = x[j] + diffuserGain * d;
            line.write (v);
            x[j] = d - diffuserGain * v;
        }
    }

    Reach reach;
    if (linesReadBeforeWritten (n, reach))
    {
        feedLinesBlock (x, left, right, n, reach);
        return;
    }
    // Lines modulated closer than a block (the box at high kaputt) feed back within it.
    const float invN = 1.0f / static_cast<float> (n);
    for (int j = 0; j < n; ++j)
    {
        const auto out = feedLines (x[j], static_cast<float> (j) * invN);
        left[j] = out.left;
        right[j] = out.right;
    }
}

} // namespace krvn::dsp
