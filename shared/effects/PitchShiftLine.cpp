#include "shared/effects/PitchShiftLine.h"

#include "shared/effects/EffectDsp.h"
#include "shared/effects/EffectMath.h"

#include <emmintrin.h>

namespace brnx
{

void PitchShiftLine::resize (double sampleRate, float maxWindowMs)
{
    length = (int) (sampleRate * maxWindowMs * 0.0015) + 8;
    dsp::resizeAndClear (buffer, (size_t) length + 1);
    clear();
}

void PitchShiftLine::clear() noexcept
{
    dsp::clearBuffer (buffer);
    writeIndex = 0;
    phase = 0.0f;
}

void PitchShiftLine::planRun (int n, float ratio, float windowSamples) noexcept
{
    if (length == 0)
        return;

    n = std::clamp (n, 0, maxRun);
    const float w = windowSamples < 16.0f ? 16.0f : std::min (windowSamples, (float) (length - 4));
    const float increment = (1.0f - ratio) / w;
    const float pi = 3.14159265358979323846f;

    for (int i = 0; i < n; ++i)
    {
        phase = wrappedTurn (phase + increment);
        const float shifted = phase + 0.5f;
        const float p2 = shifted < 1.0f ? shifted : shifted - 1.0f;
        delayA[i] = p2 * w + 1.0f;
        weightA[i] = pi * p2;
        delayB[i] = phase * w + 1.0f;
        weightB[i] = pi * phase;
    }
    dsp::sines (weightA, weightA, n);
    dsp::sines (weightB, weightB, n);
    planPlaces (delayA, placeA, fractionA, n);
    planPlaces (delayB, placeB, fractionB, n);
}

void PitchShiftLine::planPlaces (const float* delays, int* places, float* fractions, int n) const noexcept
{
    // Two samples at a time in double lanes, the same operations as one at a time: the write
    // index wraps at most once in a run, p wraps by a length where it falls below 0, and the
    // place is p truncated. The plan's arrays hold maxRun entries, so the last pair may run past
    // n into entries nobody reads.
    const __m128d whole = _mm_set1_pd ((double) length);
    const __m128i wrapAt = _mm_set1_epi32 (length);
    for (int i = 0; i < n; i += 2)
    {
        __m128i w = _mm_add_epi32 (_mm_set1_epi32 (writeIndex + i), _mm_setr_epi32 (0, 1, 0, 0));
        w = _mm_sub_epi32 (w, _mm_andnot_si128 (_mm_cmplt_epi32 (w, wrapAt), wrapAt));
        __m128d p = _mm_sub_pd (_mm_cvtepi32_pd (w), _mm_cvtps_pd (_mm_castsi128_ps (_mm_loadl_epi64 ((const __m128i*) (delays + i)))));
        p = _mm_add_pd (p, _mm_and_pd (_mm_cmplt_pd (p, _mm_setzero_pd()), whole));
        const __m128i place = _mm_cvttpd_epi32 (p);
        _mm_storel_epi64 ((__m128i*) (places + i), place);
        _mm_storel_epi64 ((__m128i*) (fractions + i), _mm_castps_si128 (_mm_cvtpd_ps (_mm_sub_pd (p, _mm_cvtepi32_pd (place)))));
    }
}

} // namespace brnx
