#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <emmintrin.h>
#include <vector>

// Circular line of the reverbs: written at writeIndex, which then advances. "Places behind"
// counts back from writeIndex: before a write, the value written D samples ago is D places
// behind; after a write (and advance), a tap T places behind is T - 1 samples old.
// size is the line's capacity and bounds every read; the storage is rounded up to a power of
// two so a tap is a mask instead of a compare (what lies behind a tap does not depend on
// where the index wraps). The storage also keeps blockRoom spare places, so a stage may write a
// whole slice of up to blockRoom samples before it reads that slice's taps: the new samples land
// in places no tap reaches. Sized in prepare only; audio thread.
struct DelayLine
{
    static constexpr int blockRoom = 32;

    std::vector<float> data;
    int writeIndex = 0;
    int size = 0;
    int mask = 0;

    void prepare (int capacity)
    {
        size = capacity < 4 ? 4 : capacity;
        int storage = 4;
        while (storage < size + 1 + blockRoom)
            storage *= 2;
        data.assign ((std::size_t) storage, 0.0f);
        mask = storage - 1;
        writeIndex = 0;
    }

    void clear()
    {
        for (auto& v : data)
            v = 0.0f;
    }

    void write (float v)
    {
        data[(std::size_t) writeIndex] = v;
        writeIndex = (writeIndex + 1) & mask;
    }

    // write for a run of samples, in order.
    void writeRun (const float* v, int count)
    {
        float* d = data.data();
        for (int i = 0; i < count; ++i)
            d[(writeIndex + i) & mask] = v[i];
        writeIndex = (writeIndex + count) & mask;
    }

    // places: 0 to size.
    float tap (int places) const
    {
        return data[(std::size_t) ((writeIndex - places) & mask)];
    }

    // Linear interpolation between the elements j and j + 1 places behind; p is kept inside
    // 1 to size - 2 so no setting or modulation reads outside the line.
    float read (float p) const
    {
        const float limited = p < 1.0f ? 1.0f : (p > (float) (size - 2) ? (float) (size - 2) : p);
        const int j = (int) limited;
        const float f = limited - (float) j;
        const float a = tap (j);
        return a + (tap (j + 1) - a) * f;
    }

    // read for a run of up to blockRoom consecutive samples: sample i reads pos[i] places behind
    // base + i (base need not be wrapped). The same clamp and blend as read, laid out as three
    // loops so the position and blend parts run as lanes.
    void readRun (int base, const float* pos, float* out, int count) const
    {
        const float highest = (float) (size - 2);
        int whole[blockRoom];
        float fraction[blockRoom];
        for (int i = 0; i < count; ++i)
        {
            // max then min: the same result as read's clamp, in a form that vectorises.
            const float limited = std::min (std::max (pos[i], 1.0f), highest);
            whole[i] = (int) limited;
            fraction[i] = limited - (float) whole[i];
        }

        const float* d = data.data();
        float nearer[blockRoom];
        float further[blockRoom];
        for (int i = 0; i < count; ++i)
        {
            const int back = base + i - whole[i];
            nearer[i] = d[back & mask];
            further[i] = d[(back - 1) & mask];
        }

        for (int i = 0; i < count; ++i)
            out[i] = nearer[i] + (further[i] - nearer[i]) * fraction[i];
    }

    // readRun for a run whose samples all read the same p places behind base + i: the clamp and
    // split once for the run, and the elements read straight from storage where the run does not
    // cross its end. The same result as readRun with every pos[i] = p.
    void readRunAt (int base, float p, float* out, int count) const
    {
        const float limited = std::min (std::max (p, 1.0f), (float) (size - 2));
        const int whole = (int) limited;
        const float fraction = limited - (float) whole;
        const float* d = data.data();
        const int further = (base - whole - 1) & mask;
        if (further + count < mask + 1)
        {
            const float* f = d + further;
            for (int i = 0; i < count; ++i)
                out[i] = f[i + 1] + (f[i] - f[i + 1]) * fraction;
            return;
        }
        for (int i = 0; i < count; ++i)
        {
            const float a = d[(further + i + 1) & mask];
            out[i] = a + (d[(further + i) & mask] - a) * fraction;
        }
    }

    // The neighbours readRunAt blends, for a stage that blends them itself: f[i] is the further
    // and f[i + 1] the nearer of sample i, so f[i + 1] + (f[i] - f[i + 1]) * fraction is readRunAt's
    // out[i]. A pointer into storage where the count + 1 elements lie straight in it, else into
    // scratch (room for count + 1 floats) with a copy.
    const float* neighboursAt (int base, float p, int count, float* scratch, float& fraction) const
    {
        const float limited = std::min (std::max (p, 1.0f), (float) (size - 2));
        const int whole = (int) limited;
        fraction = limited - (float) whole;
        return runAt (base - whole - 1, count + 1, scratch);
    }

    // readRun for positions that move slowly: where every sample of the run reads between the
    // same two neighbours behind it (only the blend moves), they are read straight from storage;
    // otherwise readRun reads them. The same result as readRun.
    void readRunSmooth (int base, const float* pos, float* out, int count) const
    {
        // The clamp, split and the test whether all samples share one whole part, four at a
        // time (max then min as in readRun; the positions are never NaN). back[i] = i - whole.
        const float highest = (float) (size - 2);
        const int first = (int) std::min (std::max (pos[0], 1.0f), highest);
        const __m128 low = _mm_set1_ps (1.0f);
        const __m128 high = _mm_set1_ps (highest);
        const __m128i firstWhole = _mm_set1_epi32 (first);
        __m128i apartLanes = _mm_setzero_si128();
        __m128i lane = _mm_setr_epi32 (0, 1, 2, 3);
        alignas (16) int back[blockRoom];
        float fraction[blockRoom];
        int i = 0;
        for (; i + 4 <= count; i += 4)
        {
            const __m128 limited = _mm_min_ps (_mm_max_ps (_mm_loadu_ps (pos + i), low), high);
            const __m128i whole = _mm_cvttps_epi32 (limited);
            _mm_storeu_ps (fraction + i, _mm_sub_ps (limited, _mm_cvtepi32_ps (whole)));
            _mm_store_si128 ((__m128i*) (back + i), _mm_sub_epi32 (lane, whole));
            apartLanes = _mm_or_si128 (apartLanes, _mm_xor_si128 (whole, firstWhole));
            lane = _mm_add_epi32 (lane, _mm_set1_epi32 (4));
        }
        int apart = _mm_movemask_epi8 (_mm_cmpeq_epi32 (apartLanes, _mm_setzero_si128())) ^ 0xffff;
        for (; i < count; ++i)
        {
            const float limited = std::min (std::max (pos[i], 1.0f), highest);
            const int whole = (int) limited;
            fraction[i] = limited - (float) whole;
            back[i] = i - whole;
            apart |= whole ^ first;
        }

        const float* d = data.data();
        const int further = (base - first - 1) & mask;
        if (apart == 0 && further + count < mask + 1)
        {
            const float* f = d + further;
            for (int k = 0; k < count; ++k)
                out[k] = f[k + 1] + (f[k] - f[k + 1]) * fraction[k];
            return;
        }
        readRunSpread (base, pos, back, fraction, out, count);
    }

    // The rest of readRunSmooth, kept out of line so the common straight read stays small enough
    // to inline into the reverbs' loops.
    __attribute__ ((noinline)) void readRunSpread (int base, const float* pos, const int* back,
                                                   const float* fraction, float* out, int count) const
    {
        // The samples read between different neighbours: where the places they read, from the
        // furthest back to the nearest, lie straight in storage, each sample's two neighbours
        // come in one load. back is aligned to 16 bytes.
        const float* d = data.data();
        int lowest = back[0];
        int nearest = back[0];
        {
            // Four at a time through the whole fours (SSE2 has no integer min or max: a compare
            // picks), then the rest.
            __m128i low4 = _mm_set1_epi32 (back[0]);
            __m128i high4 = low4;
            int k = 0;
            for (; k + 4 <= count; k += 4)
            {
                const __m128i b = _mm_load_si128 ((const __m128i*) (back + k));
                const __m128i below = _mm_cmplt_epi32 (b, low4);
                low4 = _mm_or_si128 (_mm_and_si128 (below, b), _mm_andnot_si128 (below, low4));
                const __m128i above = _mm_cmpgt_epi32 (b, high4);
                high4 = _mm_or_si128 (_mm_and_si128 (above, b), _mm_andnot_si128 (above, high4));
            }
            alignas (16) int lows[4];
            alignas (16) int highs[4];
            _mm_store_si128 ((__m128i*) lows, low4);
            _mm_store_si128 ((__m128i*) highs, high4);
            for (int j = 0; j < 4; ++j)
            {
                lowest = std::min (lowest, lows[j]);
                nearest = std::max (nearest, highs[j]);
            }
            for (; k < count; ++k)
            {
                lowest = std::min (lowest, back[k]);
                nearest = std::max (nearest, back[k]);
            }
        }
        const int start = (base + lowest - 1) & mask;
        if (start + (nearest - lowest) + 2 > mask + 1)
        {
            readRun (base, pos, out, count);
            return;
        }

        // Sample k's further neighbour sits at storage index shift + back[k].
        const int shift = start - lowest;
        int k = 0;
        for (; k + 4 <= count; k += 4)
        {
            const __m128 pair0 = _mm_castsi128_ps (_mm_loadl_epi64 ((const __m128i*) (d + (shift + back[k]))));
            const __m128 pair1 = _mm_castsi128_ps (_mm_loadl_epi64 ((const __m128i*) (d + (shift + back[k + 1]))));
            const __m128 pair2 = _mm_castsi128_ps (_mm_loadl_epi64 ((const __m128i*) (d + (shift + back[k + 2]))));
            const __m128 pair3 = _mm_castsi128_ps (_mm_loadl_epi64 ((const __m128i*) (d + (shift + back[k + 3]))));
            const __m128 low01 = _mm_movelh_ps (pair0, pair1); // further0, nearer0, further1, nearer1
            const __m128 low23 = _mm_movelh_ps (pair2, pair3);
            const __m128 furtherValue = _mm_shuffle_ps (low01, low23, _MM_SHUFFLE (2, 0, 2, 0));
            const __m128 nearer = _mm_shuffle_ps (low01, low23, _MM_SHUFFLE (3, 1, 3, 1));
            _mm_storeu_ps (out + k, _mm_add_ps (nearer, _mm_mul_ps (_mm_sub_ps (furtherValue, nearer),
                                                                    _mm_loadu_ps (fraction + k))));
        }
        for (; k < count; ++k)
        {
            const float a = d[shift + back[k] + 1];
            out[k] = a + (d[shift + back[k]] - a) * fraction[k];
        }
    }

    // out[t] = the element at storage index (from + t) wrapped, for a run of samples: in at most
    // two straight pieces.
    void copyRun (int from, float* out, int count) const
    {
        const int first = from & mask;
        const int straight = std::min (count, mask + 1 - first);
        copyFloats (data.data() + first, out, straight);
        copyFloats (data.data(), out + straight, count - straight);
    }

    // The count elements from storage index from (wrapped) on, as one pointer: into storage
    // itself where they do not cross its end, else copied into scratch (room for count floats).
    const float* runAt (int from, int count, float* scratch) const
    {
        const int first = from & mask;
        if (first + count <= mask + 1)
            return data.data() + first;
        copyRun (from, scratch, count);
        return scratch;
    }

    // writeRun in at most two straight pieces; the same elements and write index.
    void appendRun (const float* v, int count)
    {
        const int straight = std::min (count, mask + 1 - writeIndex);
        copyFloats (v, data.data() + writeIndex, straight);
        copyFloats (v + straight, data.data(), count - straight);
        writeIndex = (writeIndex + count) & mask;
    }

    // Where the next count writes go when they lie straight in storage, else scratch (room for
    // count floats): a stage may work a run's values there in place, then commitRun (with the
    // same pointer) copies them in if they went to scratch and advances the write index; the
    // same as writeRun. No tap of the line may be read for the run after its room is written.
    float* writeRoom (int count, float* scratch)
    {
        return writeIndex + count <= mask + 1 ? data.data() + writeIndex : scratch;
    }

    void commitRun (const float* room, int count)
    {
        if (room != data.data() + writeIndex)
        {
            appendRun (room, count);
            return;
        }
        writeIndex = (writeIndex + count) & mask;
    }

    // A short copy in four-float pieces, inline: the runs here are too short for a library call
    // to pay. The empty asm keeps each piece opaque, or the compiler sees the loop as a copy and
    // calls the library after all.
    static void copyFloats (const float* from, float* to, int count)
    {
        int i = 0;
        for (; i + 4 <= count; i += 4)
        {
            __m128 piece = _mm_loadu_ps (from + i);
            asm ("" : "+x"(piece));
            _mm_storeu_ps (to + i, piece);
        }
        for (; i < count; ++i)
        {
            float single = from[i];
            asm ("" : "+x"(single));
            to[i] = single;
        }
    }
};
