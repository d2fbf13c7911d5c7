#pragma once

#include "plugins/korvalen/engine/dsp/ShortCopy.h"
#include "plugins/korvalen/engine/dsp/SpreadClear.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>
#include <emmintrin.h>
#include <xmmintrin.h>
#if defined(__AVX2__)
    #include <immintrin.h>
#endif

namespace krvn::dsp
{

// Power-of-two circular buffer so indexing is a mask, not a modulo.
class DelayLine
{
public:
    // Allocates: prepare only.
    void setMinimumLength (int requiredLength)
    {
        int size = 4;
        while (size < requiredLength)
            size <<= 1;
        buffer.assign (static_cast<std::size_t> (size), 0.0f);
        mask = size - 1;
        writeIndex = 0;
    }

    void clear() noexcept
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        writeIndex = 0;
    }

    // clear() for a line written `count` times since it was last cleared or sized: those writes
    // began at index 0, so nothing beyond them can hold a sample. A long echo line that ran for
    // a moment is then cleared in a moment.
    void clearAfterWrites (int count) noexcept
    {
        if (count >= mask + 1)
        {
            clear();
            return;
        }
        std::fill (buffer.begin(), buffer.begin() + count, 0.0f);
        writeIndex = 0;
    }

    // clear() and clearAfterWrites() whose zeroing `later` does: the line must not be read or
    // written until `later` has finished.
    void clear (SpreadClear& later) noexcept
    {
        later.add (buffer.data(), buffer.size());
        writeIndex = 0;
    }

    void clearAfterWrites (int count, SpreadClear& later) noexcept
    {
        later.add (buffer.data(), static_cast<std::size_t> (std::clamp (count, 0, mask + 1)));
        writeIndex = 0;
    }

    int getSize() const noexcept { return mask + 1; }
    // For readers that fetch the taps of several lines first and interpolate them together.
    const float* data() const noexcept { return buffer.data(); }
    int getMask() const noexcept { return mask; }
    int getWriteIndex() const noexcept { return writeIndex; }

    void write (float x) noexcept
    {
        buffer[static_cast<std::size_t> (writeIndex)] = x;
        writeIndex = (writeIndex + 1) & mask;
    }

    // `count` writes in one go: at most two straight runs of the ring, copied inline rather than
    // through the library's copy, whose call costs about as much as a sub-block's run itself.
    void writeRun (const float* x, int count) noexcept
    {
        const int beforeWrap = std::min (count, mask + 1 - writeIndex);
        float* b = buffer.data();
        copyShortRun (x, beforeWrap, b + writeIndex);
        copyShortRun (x + beforeWrap, count - beforeWrap, b);
        writeIndex = (writeIndex + count) & mask;
    }

    // Asks the caches for `count` samples from `index` (wrapped) on: a long line's next reads and
    // writes lie seconds from anything recent, so they are fetched before the block that needs them.
    void prefetch (int index, int count) const noexcept
    {
        const float* b = buffer.data();
        constexpr int perLine = 16; // samples in a 64-byte cache line
        for (int k = 0; k < count + perLine - 1; k += perLine)
            _mm_prefetch (reinterpret_cast<const char*> (b + ((index + k) & mask)), _MM_HINT_T0);
    }

    // Whole-sample read: delay 1 is the sample written last.
    float read (int delay) const noexcept
    {
        return buffer[static_cast<std::size_t> ((writeIndex - delay) & mask)];
    }

    // Catmull-Rom read at a fractional delay behind the write index (1 = newest sample).
    float readCubic (double delay) const noexcept
    {
        if (delay <= 0.0)
        {
            const double x = static_cast<double> (writeIndex) - delay;
            const double fl = std::floor (x);
            return interpolate (static_cast<int> (fl), static_cast<float> (x - fl));
        }
        // Split the delay instead of the absolute position: truncation is floor for positive
        // values and costs no library call.
        const int whole = static_cast<int> (delay);
        const auto fraction = static_cast<float> (delay - whole);
        if (fraction == 0.0f)
            return interpolate (writeIndex - whole, 0.0f);
        return interpolate (writeIndex - whole - 1, 1.0f - fraction);
    }

    // readCubic of two lines of one length written in step (so at one write index) at one delay,
    // as lanes 0 and 1: the delay is split once and the interpolation runs on both lines at once.
    static __m128 readCubicPair (const DelayLine& first, const DelayLine& second, double delay) noexcept
    {
        return readCubicPairAhead (first, second, delay, 0);
    }

    // readCubicPair as it will read once `ahead` more samples have been written: a block's reads
    // taken before its writes, where every read lies behind the block.
    static __m128 readCubicPairAhead (const DelayLine& first, const DelayLine& second, double delay, int ahead) noexcept
    {
        const int writeIndex = first.writeIndex + ahead;
        if (delay <= 0.0)
        {
            const double x = static_cast<double> (writeIndex) - delay;
            const double fl = std::floor (x);
            return interpolatePair (first, second, static_cast<int> (fl), static_cast<float> (x - fl));
        }
        const int whole = static_cast<int> (delay);
        const auto fraction = static_cast<float> (delay - whole);
        if (fraction == 0.0f)
            return interpolatePair (first, second, writeIndex - whole, 0.0f);
        return interpolatePair (first, second, writeIndex - whole - 1, 1.0f - fraction);
    }

    // readCubicPairAhead (first, second, delays[i], i) for i in 0 .. count - 1, into out[i]: a
    // block's reads taken before its writes. Four samples whose reads lie one sample apart in
    // storage, clear of the wrap, load each line's neighbours as four straight runs and
    // interpolate the four samples of a line at once, with each sample's own arithmetic.
    static void readCubicPairRun (const DelayLine& first, const DelayLine& second, const double* delays, int count,
                                  __m128* out) noexcept
    {
        const int mask = first.mask;
        const float* a = first.buffer.data();
        const float* b = second.buffer.data();
        const __m128 one = _mm_set1_ps (1.0f);
        const __m128i steps = _mm_setr_epi32 (0, 1, 2, 3);
        int i = 0;
#if defined(__AVX2__)
        // The wide copy takes eight samples a pass where it can, each lane through its sample's
        // operations on the four-sample pass below.
        for (; i + 8 <= count; i += 8)
            if (! readCubicPairEight (first, second, delays + i, i, out + i))
                break;
#endif
        for (; i + 4 <= count; i += 4)
        {
            const __m128d firstTwo = _mm_loadu_pd (delays + i), lastTwo = _mm_loadu_pd (delays + i + 2);
            const __m128i wholeFirst = _mm_cvttpd_epi32 (firstTwo), wholeLast = _mm_cvttpd_epi32 (lastTwo);
            const __m128 fraction = _mm_movelh_ps (_mm_cvtpd_ps (_mm_sub_pd (firstTwo, _mm_cvtepi32_pd (wholeFirst))),
                                                   _mm_cvtpd_ps (_mm_sub_pd (lastTwo, _mm_cvtepi32_pd (wholeLast))));
            const __m128 onSample = _mm_cmpeq_ps (fraction, _mm_setzero_ps());
            // One sample before the whole delay's, or on it where the fraction is 0 (those lanes
            // are -1, so subtracting them adds one).
            const __m128i at = _mm_sub_epi32 (_mm_sub_epi32 (_mm_add_epi32 (_mm_set1_epi32 (first.writeIndex + i - 1), steps),
                                                             _mm_unpacklo_epi64 (wholeFirst, wholeLast)),
                                              _mm_castps_si128 (onSample));
            const int from = _mm_cvtsi128_si32 (at);
            const int start = (from - 1) & mask;
            const bool positive = _mm_movemask_pd (_mm_cmple_pd (firstTwo, _mm_setzero_pd())) == 0
                                  && _mm_movemask_pd (_mm_cmple_pd (lastTwo, _mm_setzero_pd())) == 0;
            const bool straight = _mm_movemask_epi8 (_mm_cmpeq_epi32 (at, _mm_add_epi32 (_mm_set1_epi32 (from), steps))) == 0xffff;
            if (! (positive && straight && start + 6 <= mask))
            {
                for (int k = i; k < i + 4; ++k)
                    out[k] = readCubicPairAhead (first, second, delays[k], k);
                continue;
            }
            const __m128 t = _mm_andnot_ps (onSample, _mm_sub_ps (one, fraction));
            const auto cubic = [t, start] (const float* line) {
                return catmullRom (_mm_loadu_ps (line + start), _mm_loadu_ps (line + start + 1),
                                   _mm_loadu_ps (line + start + 2), _mm_loadu_ps (line + start + 3), t);
            };
            const __m128 fromFirst = cubic (a), fromSecond = cubic (b);
            const __m128 zero = _mm_setzero_ps();
            const __m128 early = _mm_unpacklo_ps (fromFirst, fromSecond), late = _mm_unpackhi_ps (fromFirst, fromSecond);
            out[i] = _mm_movelh_ps (early, zero);
            out[i + 1] = _mm_movehl_ps (zero, early);
            out[i + 2] = _mm_movelh_ps (late, zero);
            out[i + 3] = _mm_movehl_ps (zero, late);
        }
        for (; i < count; ++i)
            out[i] = readCubicPairAhead (first, second, delays[i], i);
    }

    // The rotor's reading: delay 0 is the newest sample, clamped to 1 .. mask - 4.
    float readCubicFromNewest (float delay) const noexcept { return readCubicFromNewestAt (delay, writeIndex); }

    // The same reading as it was when the write index stood at `indexThen`, for a reader that
    // wrote a slice of samples ahead of its reads.
    float readCubicFromNewestAt (float delay, int indexThen) const noexcept
    {
        const float hi = static_cast<float> (mask - 4);
        delay = delay < 1.0f ? 1.0f : (delay > hi ? hi : delay);
        // readCubic (delay + 1) split in float: the rotor reads fourteen times a sample, and a
        // float less its whole part is exact, so the samples match the double path to the bit.
        const int whole = static_cast<int> (delay);
        const float fraction = delay - static_cast<float> (whole);
        if (fraction == 0.0f)
            return interpolate (indexThen - whole - 1, 0.0f);
        return interpolate (indexThen - whole - 2, 1.0f - fraction);
    }

    // The Catmull-Rom step of every cubic read here, from the four taps around the read and
    // t (1 less the fraction, or 0 on a sample): a float, or a read a lane for readers that
    // fetch their own taps.
    template <typename Lanes>
    static Lanes catmullRom (Lanes pm1, Lanes p0, Lanes p1, Lanes p2, Lanes t) noexcept
    {
        return ((pm1 - 2.5f * p0 + 2.0f * p1 - 0.5f * p2 + (0.5f * (p2 - pm1) + 1.5f * (p0 - p1)) * t) * t
                + 0.5f * (p1 - pm1)) * t + p0;
    }

private:
#if defined(__AVX2__)
    // readCubicPairRun's pass over eight samples from `ahead` on, or false (nothing written) where
    // the eight reads do not lie one sample apart clear of the wrap.
    static bool readCubicPairEight (const DelayLine& first, const DelayLine& second, const double* delays, int ahead,
                                    __m128* out) noexcept
    {
        const int mask = first.mask;
        const __m256d early = _mm256_loadu_pd (delays), late = _mm256_loadu_pd (delays + 4);
        if (_mm256_movemask_pd (_mm256_cmp_pd (early, _mm256_setzero_pd(), _CMP_LE_OQ)) != 0
            || _mm256_movemask_pd (_mm256_cmp_pd (late, _mm256_setzero_pd(), _CMP_LE_OQ)) != 0)
            return false;
        const __m128i wholeEarly = _mm256_cvttpd_epi32 (early), wholeLate = _mm256_cvttpd_epi32 (late);
        const __m256 fraction = _mm256_setr_m128 (_mm256_cvtpd_ps (_mm256_sub_pd (early, _mm256_cvtepi32_pd (wholeEarly))),
                                                  _mm256_cvtpd_ps (_mm256_sub_pd (late, _mm256_cvtepi32_pd (wholeLate))));
        const __m256 onSample = _mm256_cmp_ps (fraction, _mm256_setzero_ps(), _CMP_EQ_OQ);
        const __m256i steps = _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7);
        const __m256i at = _mm256_sub_epi32 (_mm256_sub_epi32 (_mm256_add_epi32 (_mm256_set1_epi32 (first.writeIndex + ahead - 1), steps),
                                                               _mm256_setr_m128i (wholeEarly, wholeLate)),
                                             _mm256_castps_si256 (onSample));
        const int from = _mm256_cvtsi256_si32 (at);
        const int start = (from - 1) & mask;
        if (_mm256_movemask_epi8 (_mm256_cmpeq_epi32 (at, _mm256_add_epi32 (_mm256_set1_epi32 (from), steps))) != -1
            || start + 10 > mask)
            return false;
        const __m256 t = _mm256_andnot_ps (onSample, _mm256_sub_ps (_mm256_set1_ps (1.0f), fraction));
        const auto cubic = [t, start] (const float* line) {
            return catmullRom (_mm256_loadu_ps (line + start), _mm256_loadu_ps (line + start + 1),
                               _mm256_loadu_ps (line + start + 2), _mm256_loadu_ps (line + start + 3), t);
        };
        const __m256 fromFirst = cubic (first.buffer.data()), fromSecond = cubic (second.buffer.data());
        // Per 128-bit half: first and second interleaved, samples 0, 1 (4, 5) then 2, 3 (6, 7).
        const __m256 low = _mm256_unpacklo_ps (fromFirst, fromSecond), high = _mm256_unpackhi_ps (fromFirst, fromSecond);
        const __m128 zero = _mm_setzero_ps();
        const __m128 pairs[4] { _mm256_castps256_ps128 (low), _mm256_castps256_ps128 (high), _mm256_extractf128_ps (low, 1),
                                _mm256_extractf128_ps (high, 1) };
        for (int k = 0; k < 4; ++k)
        {
            out[2 * k] = _mm_movelh_ps (pairs[k], zero);
            out[2 * k + 1] = _mm_movehl_ps (zero, pairs[k]);
        }
        return true;
    }
#endif

    float interpolate (int i, float t) const noexcept
    {
        const float pm1 = buffer[static_cast<std::size_t> ((i - 1) & mask)];
        const float p0 = buffer[static_cast<std::size_t> (i & mask)];
        const float p1 = buffer[static_cast<std::size_t> ((i + 1) & mask)];
        const float p2 = buffer[static_cast<std::size_t> ((i + 2) & mask)];
        return catmullRom (pm1, p0, p1, p2, t);
    }

    static __m128 interpolatePair (const DelayLine& first, const DelayLine& second, int i, float t) noexcept
    {
        const int mask = first.mask;
        const float* a = first.buffer.data();
        const float* b = second.buffer.data();
        const auto tap = [mask, a, b] (int j) { return _mm_unpacklo_ps (_mm_load_ss (a + (j & mask)), _mm_load_ss (b + (j & mask))); };
        const __m128 pm1 = tap (i - 1), p0 = tap (i), p1 = tap (i + 1), p2 = tap (i + 2);
        return catmullRom (pm1, p0, p1, p2, _mm_set1_ps (t));
    }

    std::vector<float> buffer = std::vector<float> (4, 0.0f);
    int mask = 3;
    int writeIndex = 0;
};

} // namespace krvn::dsp
