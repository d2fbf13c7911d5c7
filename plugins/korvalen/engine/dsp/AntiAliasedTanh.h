#pragma once

#include "shared/effects/LogCoshTable.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <emmintrin.h>
#include <limits>
#if defined(__AVX__)
    #include <immintrin.h>
#endif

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

// Two AntiAliasedTanh side by side (a stereo pair), with both log cosh values worked in lanes
// instead of through the library: the lanes' log cosh is as close to the true value as the
// library form's, so the quotient is as accurate; it may round to the neighbouring float.
struct AntiAliasedTanhPair
{
    double x1[2] { 0.0, 0.0 };
    double logCoshX1[2] { logCoshOfZero(), logCoshOfZero() };
    // The last tanh worked for a near-steady input (a held value repeats it every sample).
    double tanhArgument[2] { unset, unset };
    double tanhValue[2] { 0.0, 0.0 };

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
        int i = 0;
#if defined(__AVX__)
        // Where the registers hold four doubles, two pairs go at once: half the divisions.
        for (; i + 1 < count; i += 2)
            stepTwo (values + i, previous, previousLogCosh);
#endif
        for (; i < count; ++i)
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
        __m128 out = _mm_cvtpd_ps ((logCoshX - previousLogCosh) / diff);
        // Where the input barely moves the quotient loses its digits: the tanh of the midpoint.
        const int steady = _mm_movemask_pd (_mm_cmplt_pd (_mm_andnot_pd (c (Constants::magnitude), diff), c (Constants::steadyStep)));
        if (steady != 0)
        {
            alignas (16) float lanes[4];
            alignas (16) double xs[2], previousXs[2];
            _mm_store_ps (lanes, out);
            _mm_store_pd (xs, x);
            _mm_store_pd (previousXs, previous);
            steadyLanes (steady, 2, xs, previousXs, lanes);
            out = _mm_load_ps (lanes);
        }
        previous = x;
        previousLogCosh = logCoshX;
        return out;
    }

#if defined(__AVX__)
    // Two pairs in place, values[0] then values[1], in four double lanes; each lane does what
    // step does for it, operation for operation, so the samples match the two-lane form's.
    void stepTwo (__m128* values, __m128d& previous, __m128d& previousLogCosh) noexcept
    {
        using logcosh::Constants;
        const double* table = logcosh::opaqueConstants();
        const auto c = [table] (int i) { return _mm256_broadcast_sd (table + 2 * i); };

        const __m256d x = _mm256_cvtps_pd (_mm_movelh_ps (values[0], values[1]));
        const __m256d logCoshX = logcosh::fromSeries (x);
        // The second pair's previous input is the first pair's.
        const __m256d before = _mm256_insertf128_pd (_mm256_castpd128_pd256 (previous), _mm256_castpd256_pd128 (x), 1);
        const __m256d beforeLogCosh = _mm256_insertf128_pd (_mm256_castpd128_pd256 (previousLogCosh), _mm256_castpd256_pd128 (logCoshX), 1);
        const __m256d diff = x - before;
        __m128 out = _mm256_cvtpd_ps ((logCoshX - beforeLogCosh) / diff);
        const int steady = _mm256_movemask_pd (_mm256_cmp_pd (_mm256_andnot_pd (c (Constants::magnitude), diff), c (Constants::steadyStep), _CMP_LT_OS));
        if (steady != 0)
        {
            alignas (16) float lanes[4];
            alignas (32) double xs[4], previousXs[4];
            _mm_store_ps (lanes, out);
            _mm256_store_pd (xs, x);
            _mm256_store_pd (previousXs, before);
            steadyLanes (steady, 4, xs, previousXs, lanes);
            out = _mm_load_ps (lanes);
        }
        previous = _mm256_extractf128_pd (x, 1);
        previousLogCosh = _mm256_extractf128_pd (logCoshX, 1);
        // Lanes 2 and 3 of each pair come out 0, as from step.
        values[0] = _mm_castsi128_ps (_mm_move_epi64 (_mm_castps_si128 (out)));
        values[1] = _mm_movehl_ps (_mm_setzero_ps(), out);
    }
#endif

    // The steady lanes (bits of `steady`) of `laneCount` lanes, pairs in turn, so each channel's
    // held tanh is met in sample order.
    void steadyLanes (int steady, int laneCount, const double* xs, const double* previousXs, float* lanes) noexcept
    {
        for (int lane = 0; lane < laneCount; ++lane)
            if ((steady & (1 << lane)) != 0)
                lanes[lane] = steadyLane (lane & 1, (xs[lane] + previousXs[lane]) * 0.5);
    }

    static constexpr double unset = std::numeric_limits<double>::quiet_NaN();
    static double logCoshOfZero() noexcept { return AntiAliasedTanh::logCosh (0.0); }

    float steadyLane (int c, double argument) noexcept
    {
        // Compared bit for bit, so a -0 keeps its own sign.
        if (std::bit_cast<std::uint64_t> (argument) != std::bit_cast<std::uint64_t> (tanhArgument[c]))
        {
            tanhArgument[c] = argument;
            tanhValue[c] = std::tanh (argument);
        }
        return static_cast<float> (tanhValue[c]);
    }
};

} // namespace krvn::dsp
