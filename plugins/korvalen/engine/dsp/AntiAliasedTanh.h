#pragma once

#include "shared/effects/LogCoshTable.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <emmintrin.h>
#include <limits>

namespace krvn::dsp
{

// First-order antiderivative tanh, in double: the difference quotient of log cosh stays
// accurate only with the extra precision.
struct AntiAliasedTanh
{
    double x1 = 0.0;
    double logCoshX1 = logCosh (0.0); // kept from the previous sample: one log cosh per call

    static double logCosh (double u) noexcept
    {
        const double a = std::abs (u);
        return a + std::log1p (std::exp (-2.0 * a)) - 0.6931471805599453;
    }

    float process (float input) noexcept
    {
        const double x = input;
        const double diff = x - x1;
        const double logCoshX = logCosh (x);
        double y;
        if (std::abs (diff) < 1.0e-5)
            y = std::tanh ((x + x1) * 0.5);
        else
            y = (logCoshX - logCoshX1) / diff;
        x1 = x;
        logCoshX1 = logCoshX;
        return static_cast<float> (y);
    }

    void clear() noexcept
    {
        x1 = 0.0;
        logCoshX1 = logCosh (0.0);
    }
};

namespace logcosh = tolvane::logcosh;

// Two AntiAliasedTanh side by side (a stereo pair) giving the same floats to the bit, with both
// log cosh values worked in lanes instead of through the library. The quotient of the lanes' values
// lies within a known distance of the library quotient; where every value in that reach rounds to
// one float, that float is the library's result, and where it does not (rarely for loud
// signals, a few samples in a hundred around -60 dBFS) the library form is worked for that lane.
struct AntiAliasedTanhPair
{
    double x1[2] { 0.0, 0.0 };
    double logCoshX1[2] { logCoshOfZero(), logCoshOfZero() };
    // The last tanh worked for a near-steady input (a held value repeats it every sample).
    double tanhArgument[2] { unset, unset };
    double tanhValue[2] { 0.0, 0.0 };
    // The last input whose log cosh the library form worked out: quiet passages, where the lanes
    // cannot settle the rounding, take the library form sample after sample and so reuse each
    // value once as the previous sample's.
    double libraryX[2] { unset, unset };
    double libraryLogCosh[2] { 0.0, 0.0 };

    void process (float& first, float& second) noexcept
    {
        const __m128 out = process (_mm_unpacklo_ps (_mm_set_ss (first), _mm_set_ss (second)));
        first = _mm_cvtss_f32 (out);
        second = _mm_cvtss_f32 (_mm_shuffle_ps (out, out, 1));
    }

    // A run of pairs in place: no sample's log cosh waits for the one before, so the processor
    // works on several at once where a loop that filters each result at once could not. The
    // previous inputs and their log cosh values ride in registers through the run.
    void process (__m128* values, int count) noexcept
    {
        __m128d previous = _mm_loadu_pd (x1), previousLogCosh = _mm_loadu_pd (logCoshX1);
        for (int i = 0; i < count; ++i)
            values[i] = step (values[i], previous, previousLogCosh);
        _mm_storeu_pd (x1, previous);
        _mm_storeu_pd (logCoshX1, previousLogCosh);
    }

    // The pair in lanes 0 and 1 of a float vector; lanes 2 and 3 of the result are 0.
    __m128 process (__m128 input) noexcept
    {
        __m128d previous = _mm_loadu_pd (x1), previousLogCosh = _mm_loadu_pd (logCoshX1);
        const __m128 out = step (input, previous, previousLogCosh);
        _mm_storeu_pd (x1, previous);
        _mm_storeu_pd (logCoshX1, previousLogCosh);
        return out;
    }

    void clear() noexcept
    {
        for (int c = 0; c < 2; ++c)
        {
            x1[c] = 0.0;
            logCoshX1[c] = logCoshOfZero();
            tanhArgument[c] = unset;
            tanhValue[c] = 0.0;
            libraryX[c] = unset;
            libraryLogCosh[c] = 0.0;
        }
    }

private:
    // One pair against the previous inputs and their log cosh values, which it moves on.
    __m128 step (__m128 input, __m128d& previous, __m128d& previousLogCosh) noexcept
    {
        using logcosh::Constants;
        const double* table = logcosh::opaqueConstants();
        const auto c = [table] (int i) { return _mm_load_pd (table + 2 * i); };

        const __m128d x = _mm_cvtps_pd (input);
        const __m128d logCoshX = logcosh::fromSeries (x);
        const __m128d diff = x - previous;
        const __m128d magnitude = c (Constants::magnitude);
        const __m128d absDiff = _mm_andnot_pd (magnitude, diff);
        const __m128d difference = logCoshX - previousLogCosh;
        const __m128d y = difference / diff;

        // How far the library quotient can lie from y: each log cosh's reach over |diff|, and the
        // rounding of the difference and of the quotient, both in proportion to |y|
        // (|difference| / |diff| is |y| to within its rounding), with room.
        const __m128d sizes = (_mm_andnot_pd (magnitude, x) + _mm_andnot_pd (magnitude, previous)) + c (Constants::two);
        const __m128d spread = (c (Constants::tolerance) * sizes) / absDiff + c (Constants::roundings) * _mm_andnot_pd (magnitude, y);
        const __m128i low = _mm_castps_si128 (_mm_cvtpd_ps (y - spread));
        const __m128i high = _mm_castps_si128 (_mm_cvtpd_ps (y + spread));
        const __m128i same = _mm_cmpeq_epi32 (low, high);
        const __m128d settled = _mm_and_pd (_mm_cmpord_pd (spread, spread), _mm_cmpge_pd (absDiff, c (Constants::steadyStep)));
        const int fast = (_mm_movemask_ps (_mm_castsi128_ps (same)) & 3)
                         & (_mm_movemask_pd (settled));

        __m128 out = _mm_castsi128_ps (low);
        if (fast != 3)
        {
            // The library form reads the previous inputs from the members.
            _mm_storeu_pd (x1, previous);
            alignas (16) float lanes[4];
            alignas (16) double xs[2], diffs[2];
            _mm_store_ps (lanes, out);
            _mm_store_pd (xs, x);
            _mm_store_pd (diffs, diff);
            for (int lane = 0; lane < 2; ++lane)
                if ((fast & (1 << lane)) == 0)
                    lanes[lane] = slowLane (lane, xs[lane], diffs[lane]);
            out = _mm_load_ps (lanes);
        }
        previous = x;
        previousLogCosh = logCoshX;
        return out;
    }

    static constexpr double unset = std::numeric_limits<double>::quiet_NaN();
    static double logCoshOfZero() noexcept { return AntiAliasedTanh::logCosh (0.0); }

    float slowLane (int c, double x, double diff) noexcept
    {
        if (std::abs (diff) < 1.0e-5)
        {
            const double argument = (x + x1[c]) * 0.5;
            // Compared bit for bit, so a -0 keeps its own sign.
            if (std::bit_cast<std::uint64_t> (argument) != std::bit_cast<std::uint64_t> (tanhArgument[c]))
            {
                tanhArgument[c] = argument;
                tanhValue[c] = std::tanh (argument);
            }
            return static_cast<float> (tanhValue[c]);
        }
        const double previous = std::bit_cast<std::uint64_t> (x1[c]) == std::bit_cast<std::uint64_t> (libraryX[c])
                                    ? libraryLogCosh[c]
                                    : AntiAliasedTanh::logCosh (x1[c]);
        libraryX[c] = x;
        libraryLogCosh[c] = AntiAliasedTanh::logCosh (x);
        return static_cast<float> ((libraryLogCosh[c] - previous) / diff);
    }
};

} // namespace krvn::dsp
