#pragma once

#include "shared/effects/LibraryFloats.h"

#include <cstdint>

#if defined(__AVX2__)
    #include <immintrin.h>

namespace krvn::dsp
{
// tolvane::libraryFloats::powersOf2By1024ths in four lanes, for the copy built for AVX2: each lane
// the very working of the two-lane form (its table, its series and its order), so both copies of
// the engine give the same doubles; where the registers hold four, four powers cost what two did.
inline __m256d powersOf2By1024thsInFour (__m256d z) noexcept
{
    namespace lf = tolvane::libraryFloats::detail;
    const __m256d shift = _mm256_set1_pd (lf::shifter);
    const __m256d shifted = _mm256_add_pd (z, shift);
    const __m256d r = _mm256_sub_pd (z, _mm256_sub_pd (shifted, shift));
    const __m256i k = _mm256_castpd_si256 (shifted);
    // Four loads of their own rather than a gather, which some processors run as microcode.
    const auto entry = [] (std::int64_t bits) { return _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (&lf::fineTable.bits[bits & 1023])); };
    const __m128i low = _mm256_castsi256_si128 (k), high = _mm256_extracti128_si256 (k, 1);
    const __m128i lowEntries = _mm_unpacklo_epi64 (entry (_mm_cvtsi128_si64 (low)), entry (_mm_extract_epi64 (low, 1)));
    const __m128i highEntries = _mm_unpacklo_epi64 (entry (_mm_cvtsi128_si64 (high)), entry (_mm_extract_epi64 (high, 1)));
    const __m256i entries = _mm256_set_m128i (highEntries, lowEntries);
    const __m256d scale = _mm256_castsi256_pd (_mm256_add_epi64 (entries, _mm256_slli_epi64 (k, 42)));
    const __m256d head = _mm256_add_pd (_mm256_set1_pd (1.0), _mm256_mul_pd (_mm256_set1_pd (lf::powerTerm<1024> (1)), r));
    const __m256d p = _mm256_add_pd (head, _mm256_mul_pd (_mm256_mul_pd (r, r), _mm256_set1_pd (lf::powerTerm<1024> (2))));
    return _mm256_mul_pd (p, scale);
}
} // namespace krvn::dsp
#endif
