#include "plugins/orlenby/engine/ChorusVoice.h"
#include "plugins/orlenby/engine/AccurateTanh.h"
#include "shared/effects/EffectMath.h"
#include "shared/effects/LibraryFloats.h"
#include "shared/tape/TapeMath.h"
#include "shared/tape/TapeRandom.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <iterator>
#include <tuple>
#include <utility>

namespace
{
constexpr double pi = 3.1415926535897932384626433832795;

// ln (133.333328): the delay spans 0.6 ms to 80 ms as the control goes from 0 to 1.
const float logDelaySpan = (float) std::log (133.333328);
const float ln10Over20 = (float) (std::log (10.0) / 20.0);

using Double2 = brnx::dsp::Double2;

// Rounds two double approximations y of f (x) to float as the library's own f would: y lies
// within `reach` (relative) of whatever the library rounds, so where every value that close gives
// one float that float is the library's; elsewhere (rarely) the library is asked.
template <typename Library>
inline void roundAsLibrary (Double2 y, Double2 x, double reach, float* out, Library library) noexcept
{
    const __m128 value = _mm_cvtpd_ps ((__m128d) y);
    const __m128 low = _mm_cvtpd_ps ((__m128d) (y - y * reach));
    const __m128 high = _mm_cvtpd_ps ((__m128d) (y + y * reach));
    const int unsure = _mm_movemask_ps (_mm_cmpneq_ps (low, high)) & 3;
    out[0] = (unsure & 1) != 0 ? library (x[0]) : _mm_cvtss_f32 (value);
    out[1] = (unsure & 2) != 0 ? library (x[1]) : _mm_cvtss_f32 (_mm_shuffle_ps (value, value, 1));
}

// (float) std::tan of two doubles below pi / 2, to the bit: both the library's tangent and this
// one are within a few units in the last place of a double.
inline void libraryTangents (Double2 x, float* out) noexcept
{
    const Double2 y = brnx::dsp::tanOfDoubles (x);
    roundAsLibrary (y, x, 0x1p-44, out, [] (double v) { return (float) std::tan (v); });
}

using Float4 = tape_math::Float4;
using Int4 = tape_math::Int4;
using Bits4 = tape_math::Bits4;

struct LaneSection
{
    Float4 ic1, ic2, a1, a2, a3;

    Float4 process (Float4 v) { return stateVariableLowPassStep (v, ic1, ic2, a1, a2, a3); }
};

// Two sections in a row as one wavefront: lanes 0 and 1 are the voices in the first section on
// sample i while lanes 2 and 3 are them in the second on sample i - 1, so the two do not wait on
// each other. A run takes one step more than it has samples: the second section finishes
// the run's last sample, and on a run's first step it has nothing to take.
struct LanePair
{
    int first; // the first section's index among the four
    Float4 ic1, ic2, a1, a2, a3;

    static Float4 join (Float4 a, Float4 b) { return __builtin_shuffle (a, b, Int4 { 0, 1, 4, 5 }); }
    static Float4 firstOf (Float4 v) { return __builtin_shuffle (v, Int4 { 0, 1, 1, 1 }); }
    static Float4 secondOf (Float4 v) { return __builtin_shuffle (v, Int4 { 2, 3, 3, 3 }); }

    void load (const LaneSection* s)
    {
        const LaneSection &a = s[first], &b = s[first + 1];
        ic1 = join (a.ic1, b.ic1);
        ic2 = join (a.ic2, b.ic2);
        a1 = join (a.a1, b.a1);
        a2 = join (a.a2, b.a2);
        a3 = join (a.a3, b.a3);
    }

    void keep (LaneSection* s) const
    {
        LaneSection &a = s[first], &b = s[first + 1];
        a.ic1 = firstOf (ic1), b.ic1 = secondOf (ic1);
        a.ic2 = firstOf (ic2), b.ic2 = secondOf (ic2);
        a.a1 = firstOf (a1), b.a1 = secondOf (a1);
        a.a2 = firstOf (a2), b.a2 = secondOf (a2);
        a.a3 = firstOf (a3), b.a3 = secondOf (a3);
    }

    // One pass of the pair over a run: where the run's coefficient updates have got to and the
    // values on their way from the first section to the second.
    template <typename Updates>
    struct Pass
    {
        LanePair& pair;
        const int* updateAt;
        int updates;
        const Updates &u1, &u2, &u3;
        int uFirst = 0, uSecond = 0;
        int nextFirst = updates > 0 ? updateAt[0] : -1, nextSecond = updates > 0 ? updateAt[0] + 1 : -1;
        Float4 y {}, next1 {}, next2 {};

        void coefficients (int j)
        {
            LanePair& p = pair;
            if (j == nextFirst)
            {
                p.a1 = __builtin_shuffle (u1[uFirst][p.first], p.a1, Int4 { 0, 1, 6, 7 });
                p.a2 = __builtin_shuffle (u2[uFirst][p.first], p.a2, Int4 { 0, 1, 6, 7 });
                p.a3 = __builtin_shuffle (u3[uFirst][p.first], p.a3, Int4 { 0, 1, 6, 7 });
                nextFirst = ++uFirst < updates ? updateAt[uFirst] : -1;
            }
            if (j == nextSecond)
            {
                p.a1 = join (p.a1, u1[uSecond][p.first + 1]);
                p.a2 = join (p.a2, u2[uSecond][p.first + 1]);
                p.a3 = join (p.a3, u3[uSecond][p.first + 1]);
                nextSecond = ++uSecond < updates ? updateAt[uSecond] + 1 : -1;
            }
        }

        void filter (Float4 input)
        {
            const LanePair& p = pair;
            const Float4 v = join (input, y);
            const Float4 p3 = v - p.ic2;
            const Float4 p1 = p.a1 * p.ic1 + p.a2 * p3;
            const Float4 p2 = p.ic2 + p.a2 * p.ic1 + p.a3 * p3;
            next1 = 2.0f * p1 - p.ic1;
            next2 = 2.0f * p2 - p.ic2;
            y = p2;
        }

        // Step j of the run: the first section takes sample j (nothing past the run's end), the
        // second finishes sample j - 1. On the first step the second has nothing to take.
        enum Place { opening, inside, closing };

        template <Place place, bool changing, typename Input>
        void step (int j, const Input& in, Float4* out)
        {
            LanePair& p = pair;
            if constexpr (changing)
                coefficients (j);
            filter (place == closing ? Float4 {} : in (j));
            if constexpr (place == opening)
            {
                p.ic1 = __builtin_shuffle (next1, p.ic1, Int4 { 0, 1, 6, 7 });
                p.ic2 = __builtin_shuffle (next2, p.ic2, Int4 { 0, 1, 6, 7 });
                return;
            }
            if constexpr (place == closing)
            {
                p.ic1 = __builtin_shuffle (p.ic1, next1, Int4 { 0, 1, 6, 7 });
                p.ic2 = __builtin_shuffle (p.ic2, next2, Int4 { 0, 1, 6, 7 });
            }
            else
            {
                p.ic1 = next1;
                p.ic2 = next2;
            }
            out[j - 1] = secondOf (y);
        }
    };
};

// out[i] = second (first (in (i))) for i < m for each job (a pair, its input and its output),
// the jobs' steps side by side so that their sections' latencies overlap; coefficients switch
// where updateAt says. beside (j) runs after each step j = 0 .. m, in the same loop, so that work
// of its own which waits on other values than the pairs' overlaps them too.
template <bool changing, typename Updates, typename Beside, typename... Jobs>
__attribute__ ((always_inline)) inline void runPairsOf (int m, const int* updateAt, int updates, const Updates& u1, const Updates& u2, const Updates& u3,
                                                          const Beside& beside, Jobs... jobs)
{
    using Pass = LanePair::Pass<Updates>;
    auto passes = std::make_tuple (Pass { std::get<0> (jobs), updateAt, updates, u1, u2, u3 }...);
    const auto each = [&] (auto&& f) { std::apply ([&] (auto&... pass) { (f (pass, jobs), ...); }, passes); };
    each ([&] (auto& pass, auto& job) { pass.template step<Pass::opening, changing> (0, std::get<1> (job), std::get<2> (job)); });
    beside (0);
    for (int j = 1; j < m; ++j)
    {
        each ([&] (auto& pass, auto& job) { pass.template step<Pass::inside, changing> (j, std::get<1> (job), std::get<2> (job)); });
        beside (j);
    }
    each ([&] (auto& pass, auto& job) { pass.template step<Pass::closing, changing> (m, std::get<1> (job), std::get<2> (job)); });
    beside (m);
}

// Most runs change no coefficient (the corner rests on a clamp): their steps skip the tests.
template <typename Updates, typename Beside, typename... Jobs>
__attribute__ ((always_inline)) inline void runPairs (int m, const int* updateAt, int updates, const Updates& u1, const Updates& u2, const Updates& u3,
               const Beside& beside, Jobs... jobs)
{
    if (updates > 0)
        runPairsOf<true> (m, updateAt, updates, u1, u2, u3, beside, jobs...);
    else
        runPairsOf<false> (m, updateAt, updates, u1, u2, u3, beside, jobs...);
}

inline void nothingBeside (int) {}

template <typename Input>
std::tuple<LanePair&, Input, Float4*> job (LanePair& pair, Input in, Float4* out)
{
    return { pair, in, out };
}

// One lane's bucket line over a run whose clock phases and tick counts are known. Every tick
// stores the input interpolated to the tick's instant and hands out the bucket written 512
// ticks earlier (pop), and each sample leaves the last bucket handed out plus its noise. A tick
// reads its bucket before writing it, as the line does; without pops the run's buckets are
// handed out beforehand (popRun), which holds only while the run writes no bucket it hands out.
template <bool pop, typename Input>
void clockLane (ChorusVoice& v, int lane, int m, const Input& input, const double (*ticks)[2],
                const double (*phases)[2], const int (*tickCounts)[2], const Float4* noises, Float4* held)
{
    constexpr int mask = ChorusVoice::numBuckets - 1;
    float previousInput = v.previousInput;
    float heldOutput = v.heldOutput;
    int bucketIndex = v.bucketIndex;
    for (int i = 0; i < m; ++i)
    {
        const int k = tickCounts[i][lane];
        const float in = input (i)[lane];
        const double t = ticks[i][lane], phase = phases[i][lane];
        for (int j = 1; j <= k; ++j)
        {
            if constexpr (pop)
                heldOutput = v.buckets[bucketIndex];
            v.buckets[bucketIndex] = previousInput + (in - previousInput) * (float) (((double) j - phase) / t);
            bucketIndex = (bucketIndex + 1) & mask;
        }
        previousInput = in;
        if constexpr (pop)
            held[i][lane] = heldOutput + noises[i][lane];
    }

    v.previousInput = previousInput;
    v.bucketIndex = bucketIndex;
    if constexpr (pop)
        v.heldOutput = heldOutput;
}

// The buckets handed out over a run that hands out none it wrote, for all lanes at once: once the
// run's ticks up to a sample number c, the last bucket handed out is the one c - 1 past where
// the run began (before the first, the one handed out before the run), so no sample waits on
// the one before. Lanes past the voices repeat the last one.
template <int count>
void popRun (ChorusVoice* const* voices, int m, const int (*ticksSoFar)[2], const Float4* noises, Float4* held)
{
    constexpr int mask = ChorusVoice::numBuckets - 1;
    const float* buckets[count];
    int before[count];
    float heldBefore[count], last[count];
    for (int lane = 0; lane < count; ++lane)
    {
        buckets[lane] = voices[lane]->buckets;
        before[lane] = voices[lane]->bucketIndex - 1;
        heldBefore[lane] = voices[lane]->heldOutput;
    }

    for (int i = 0; i < m; ++i)
    {
        for (int lane = 0; lane < count; ++lane)
        {
            const int c = ticksSoFar[i][lane];
            const float* from = c > 0 ? &buckets[lane][(before[lane] + c) & mask] : &heldBefore[lane];
            last[lane] = *from;
        }
        held[i] = Float4 { last[0], last[count - 1], last[count - 1], last[count - 1] } + noises[i];
    }

    for (int lane = 0; lane < count; ++lane)
        voices[lane]->heldOutput = last[lane];
}

// The pushes of a run in which no sample takes more than two ticks and the whole run fewer than
// the line's length less two, for all lanes at once and without a branch: every sample stores the
// values of both its possible ticks, the second (or both, where it takes fewer) only a stand-in
// that the next real tick stores over. The stand-ins can reach the two buckets past the run's
// last tick, which are kept and put back. Samples are pushed in order, one at a time as the
// anti-alias pair leaves them, so that the pushes fill the waits of the pairs' loop; the ticks'
// fractions of the sample (lanes 0 and 1 the first tick's, 2 and 3 the second's) come from the
// clock's loop, whose divisions wait on nothing the pairs do.
template <int count>
struct TwoTickPush
{
    static constexpr int mask = ChorusVoice::numBuckets - 1;
    const Float4* fractions;
    const int (*tickCounts)[2];
    float* buckets[count];
    int index[count], after[count];
    Float4 previous {};
    float kept[count][2];

    TwoTickPush (ChorusVoice* const* voices, const Float4* runFractions, const int (*runTickCounts)[2], const int* total)
        : fractions (runFractions), tickCounts (runTickCounts)
    {
        for (int lane = 0; lane < count; ++lane)
        {
            buckets[lane] = voices[lane]->buckets;
            index[lane] = voices[lane]->bucketIndex;
            previous[lane] = voices[lane]->previousInput;
            after[lane] = (index[lane] + total[lane]) & mask;
            kept[lane][0] = buckets[lane][after[lane]];
            kept[lane][1] = buckets[lane][(after[lane] + 1) & mask];
        }
    }

    // Both lanes' values at once; only the stores go lane by lane.
    __attribute__ ((always_inline)) void push (int i, Float4 input)
    {
        const Float4 step = input - previous;
        const Float4 atFirst = previous + step * fractions[i];
        const Float4 atSecond = previous + step * __builtin_shuffle (fractions[i], Int4 { 2, 3, 3, 3 });
        for (int lane = 0; lane < count; ++lane)
        {
            buckets[lane][index[lane]] = atFirst[lane];
            buckets[lane][(index[lane] + 1) & mask] = atSecond[lane];
            index[lane] = (index[lane] + tickCounts[i][lane]) & mask;
        }
        previous = input;
    }

    void finish (ChorusVoice* const* voices)
    {
        for (int lane = 0; lane < count; ++lane)
        {
            buckets[lane][after[lane]] = kept[lane][0];
            buckets[lane][(after[lane] + 1) & mask] = kept[lane][1];
            voices[lane]->bucketIndex = index[lane];
            voices[lane]->previousInput = previous[lane];
        }
    }
};

void designDcBlock (ChorusVoice::FirstOrderHighPass& hp, double F, double cornerHz)
{
    const double c = 2.0 * F * std::tan (cornerHz * pi / F);
    hp.b0 = (float) (2.0 * F / (c + 2.0 * F));
    hp.b1 = -hp.b0;
    hp.a1 = (float) ((c - 2.0 * F) / (c + 2.0 * F));
}
} // namespace

void ChorusVoice::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    depthCoeff = centreCoeff = amountCoeff = (float) (1.0 - std::exp (-1.0 / (0.02 * sampleRate)));
    riseCoeff = (float) (1.0 / (0.0025 * sampleRate));
    fallCoeff = (float) (1.0 / (0.012 * sampleRate));

    const double F = (double) (float) sampleRate;
    designDcBlock (dcBlock1, F, 15.0);
    designDcBlock (dcBlock2, F, 5.0);
    reset();
}

void ChorusVoice::reset()
{
    std::fill (std::begin (buckets), std::end (buckets), 0.0f);
    bucketIndex = 0;
    clockPhase = 0.0;
    previousInput = heldOutput = 0.0f;

    for (SvfSection* s : { &antiAlias1, &antiAlias2, &reconstruct1, &reconstruct2 })
        s->ic1 = s->ic2 = 0.0f;
    for (FirstOrderHighPass* hp : { &dcBlock1, &dcBlock2 })
        hp->x1 = hp->y1 = 0.0f;

    lfoPhase = startPhase;
    noiseState = seed;
    amount = targetAmount;
    depth = 0.1225f;
    centre = 0.6f;
    position = 0.6f;
    filterCountdown = 0;
}

// Each half is one long chain of a division and a series; scheduled, the two halves' steps interleave
// and either fills the other's waits, where in source order the second waits for a window. Minding
// the registers while scheduling keeps the interleaving from spilling.
__attribute__ ((optimize ("schedule-insns", "sched-pressure"))) void ChorusVoice::shapeInput (const float* in, float* shaped, int n)
{
    // Four at a time, the scaling in the same loop, lane for lane what accurateTanhs gives.
    using namespace accurate_tanh_detail;
    const auto half = [] (Double2 v)
    {
        const Int64x2 negative = v < 0.0;
        const Double2 a = negative ? -v : v;
        const Int64x2 tiny = ! (a >= 0x1p-13);
        const Int64x2 clipped = a >= 9.0;
        const Double2 one = Double2 {} + 1.0;
        const Double2 t = magnitudes ((tiny | clipped) ? one : a);
        const Double2 magnitude = clipped ? one : t;
        return std::pair { (Double2) (negative ? -magnitude : magnitude), tiny };
    };
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        Float4 x;
        std::memcpy (&x, in + i, sizeof x);
        x /= 0.7f;
        const auto [low, lowTiny] = half ((Double2) _mm_cvtps_pd ((__m128) x));
        const auto [high, highTiny] = half ((Double2) _mm_cvtps_pd (_mm_movehl_ps ((__m128) x, (__m128) x)));
        const Float4 t = (Float4) _mm_movelh_ps (_mm_cvtpd_ps ((__m128d) low), _mm_cvtpd_ps ((__m128d) high));
        const Int4 tiny = (Int4) _mm_shuffle_ps ((__m128) lowTiny, (__m128) highTiny, _MM_SHUFFLE (2, 0, 2, 0));
        const Float4 y = (tiny ? x : t) * 0.7f;
        std::memcpy (shaped + i, &y, sizeof y);
    }
    for (int j = i; j < n; ++j)
        shaped[j] = in[j] / 0.7f;
    accurateTanhs (shaped + i, shaped + i, n - i);
    for (int j = i; j < n; ++j)
        shaped[j] *= 0.7f;
}

void ChorusVoice::process (const float* in, float* out, float* amountOut, int n)
{
    constexpr int run = 256;
    float shaped[run];
    for (int start = 0; start < n; start += run)
    {
        const int count = std::min (run, n - start);
        shapeInput (in + start, shaped, count);
        processShaped (shaped, out + start, amountOut + start, count);
    }
}

void ChorusVoice::processShaped (const float* shaped, float* out, float* amountOut, int n)
{
    ChorusVoice* voices[] { this };
    float* outs[] { out };
    runLanes<1> (voices, shaped, outs, amountOut, n);
}

void ChorusVoice::processShapedPair (ChorusVoice& first, ChorusVoice& second, const float* shaped,
                                     float* firstOut, float* secondOut, float* amountOut, int n)
{
    if (first.filterCountdown != second.filterCountdown)
    {
        // Their filter updates fall on different samples: one after the other.
        first.processShaped (shaped, firstOut, amountOut, n);
        second.processShaped (shaped, secondOut, amountOut, n);
        return;
    }

    ChorusVoice* voices[] { &first, &second };
    float* outs[] { firstOut, secondOut };
    runLanes<2> (voices, shaped, outs, amountOut, n);
}

// The voices run stage by stage over runs of samples, each voice a vector lane (lanes beyond the
// voices repeat the last one and are dropped). The control path, the filters and the bias run as
// lanes; the delay and noise terms of a run are worked out together; the clock's phase runs both
// voices as lanes, and only the buckets it fills and empties, whose places depend on each voice's
// own ticks, go voice by voice. Every lane does its voice's arithmetic in the order a voice alone
// does it.
template <int count>
void ChorusVoice::runLanes (ChorusVoice* const* voices, const float* shaped, float* const* outs, float* amountOut, int n)
{
    constexpr int run = 64;
    constexpr int maxUpdates = run / 8 + 2;
    constexpr int sectionCount = 4;

    const auto voice = [&] (int lane) -> ChorusVoice& { return *voices[std::min (lane, count - 1)]; };
    const auto lanes = [&] (auto get)
    {
        Float4 v {};
        for (int k = 0; k < 4; ++k)
            v[k] = get (voice (k));
        return v;
    };
    const auto sectionsOf = [] (ChorusVoice& v)
    {
        return std::array<SvfSection*, sectionCount> { &v.antiAlias1, &v.antiAlias2, &v.reconstruct1, &v.reconstruct2 };
    };

    struct LaneHighPass
    {
        Float4 b0, b1, a1, x1, y1;

        Float4 process (Float4 x)
        {
            const Float4 y = b0 * x + b1 * x1 - a1 * y1;
            x1 = x;
            y1 = y;
            return y;
        }
    };

    const Float4 phaseStep = lanes ([] (ChorusVoice& v) { return 1.0f / (float) v.sampleRate; });
    const Float4 centreCoeffs = lanes ([] (ChorusVoice& v) { return v.centreCoeff; });
    const Float4 depthCoeffs = lanes ([] (ChorusVoice& v) { return v.depthCoeff; });
    const Float4 amountCoeffs = lanes ([] (ChorusVoice& v) { return v.amountCoeff; });
    const Float4 targets = lanes ([] (ChorusVoice& v) { return v.targetAmount; });
    const Float4 riseCoeffs = lanes ([] (ChorusVoice& v) { return v.riseCoeff; });
    const Float4 fallCoeffs = lanes ([] (ChorusVoice& v) { return v.fallCoeff; });
    const Float4 zero {};
    const Float4 one = zero + 1.0f;

    Float4 lfo = lanes ([] (ChorusVoice& v) { return v.lfoPhase; });
    Float4 centre = lanes ([] (ChorusVoice& v) { return v.centre; });
    Float4 depth = lanes ([] (ChorusVoice& v) { return v.depth; });
    Float4 amount = lanes ([] (ChorusVoice& v) { return v.amount; });
    Float4 position = lanes ([] (ChorusVoice& v) { return v.position; });

    LaneSection sections[sectionCount];
    for (int s = 0; s < sectionCount; ++s)
    {
        sections[s].ic1 = lanes ([&] (ChorusVoice& v) { return sectionsOf (v)[(size_t) s]->ic1; });
        sections[s].ic2 = lanes ([&] (ChorusVoice& v) { return sectionsOf (v)[(size_t) s]->ic2; });
        sections[s].a1 = lanes ([&] (ChorusVoice& v) { return sectionsOf (v)[(size_t) s]->a1; });
        sections[s].a2 = lanes ([&] (ChorusVoice& v) { return sectionsOf (v)[(size_t) s]->a2; });
        sections[s].a3 = lanes ([&] (ChorusVoice& v) { return sectionsOf (v)[(size_t) s]->a3; });
    }
    LanePair antiAlias { 0, {}, {}, {}, {}, {} }, reconstruct { 2, {}, {}, {}, {}, {} };
    antiAlias.load (sections);
    reconstruct.load (sections);
    const Float4 ks[sectionCount] = {
        lanes ([] (ChorusVoice& v) { return v.antiAlias1.k; }), lanes ([] (ChorusVoice& v) { return v.antiAlias2.k; }),
        lanes ([] (ChorusVoice& v) { return v.reconstruct1.k; }), lanes ([] (ChorusVoice& v) { return v.reconstruct2.k; })
    };

    LaneHighPass highPasses[2];
    for (int h = 0; h < 2; ++h)
    {
        const auto of = [h] (ChorusVoice& v) -> FirstOrderHighPass& { return h == 0 ? v.dcBlock1 : v.dcBlock2; };
        highPasses[h].b0 = lanes ([&] (ChorusVoice& v) { return of (v).b0; });
        highPasses[h].b1 = lanes ([&] (ChorusVoice& v) { return of (v).b1; });
        highPasses[h].a1 = lanes ([&] (ChorusVoice& v) { return of (v).a1; });
        highPasses[h].x1 = lanes ([&] (ChorusVoice& v) { return of (v).x1; });
        highPasses[h].y1 = lanes ([&] (ChorusVoice& v) { return of (v).y1; });
    }

    int countdown = voices[0]->filterCountdown;

    Float4 filtered[run], held[run], noises[run], delays[run], fractions[run];
    double ticks[run][2], clocks[run][2], phases[run][2];
    int tickCounts[run][2];
    int ticksSoFar[run][2];
    const Double2 rates { voices[0]->sampleRate, voices[count - 1]->sampleRate };
    Double2 phase { voices[0]->clockPhase, voices[count - 1]->clockPhase };
    // Lanes past the voices repeat the last one; words are kept from the voices' lanes only.
    const std::uint32_t lastWord = voices[count - 1]->noiseState;
    Bits4 words { voices[0]->noiseState, lastWord, lastWord, lastWord };
    const Float4 exponentSlopes { logDelaySpan, logDelaySpan, 24.0f, 24.0f };
    const Float4 exponentOffsets { 0.0f, 0.0f, 80.0f, 80.0f };
    const Float4 exponentScales { 1.0f, 1.0f, ln10Over20, ln10Over20 };
    const Float4 delayScales { 0.0006f, 0.0006f, 0.0f, 0.0f };
    int updateAt[maxUpdates];
    Double2 tangentArguments { voices[0]->tangentArgument, voices[count - 1]->tangentArgument };
    float gains[2] = { voices[0]->tangent, voices[count - 1]->tangent };
    float designedGains[2] = { voices[0]->designedTangent, voices[count - 1]->designedTangent };
    Float4 updateA1[maxUpdates][sectionCount], updateA2[maxUpdates][sectionCount], updateA3[maxUpdates][sectionCount];

    // A smoothed value whose next step leaves it where it is stays there for good: the centre
    // and depth start on their own values, and the amount comes to rest on or within a few
    // units of its target. A block that starts so takes its control from their fixed terms.
    const auto resting = [] (Float4 value, Float4 target, Float4 coeff)
    {
        return _mm_movemask_ps ((__m128) (value + (target - value) * coeff == value)) == 15;
    };
    const bool controlResting = resting (centre, zero + 0.6f, centreCoeffs) && resting (depth, zero + 0.1225f, depthCoeffs);
    const bool amountResting = resting (amount, targets, amountCoeffs);
    const Float4 restingCentre = centre * 1.24f - 0.12f, restingDepth = depth * 0.5f;

    // The control path, one sample: LFO, smoothing and the delay position's glide. Its steps
    // wait on one another through the glide's division, so it goes in the loop of the
    // exponentials and the clock, whose work fills that wait; it returns 1 - position.
    const auto controlStep = [&] (int index)
    {
        const Float4 tri = lfo < 0.5f ? 4.0f * lfo - 1.0f : 3.0f - 4.0f * lfo;
        lfo += phaseStep;
        lfo -= (Float4) ((Int4) (lfo >= 1.0f) & (Int4) one);

        Float4 control;
        if (controlResting)
            control = restingCentre + restingDepth * tri;
        else
        {
            centre += (0.6f - centre) * centreCoeffs;
            depth += (0.1225f - depth) * depthCoeffs;
            control = centre * 1.24f - 0.12f + depth * 0.5f * tri;
        }
        if (! amountResting)
            amount += (targets - amount) * amountCoeffs;
        // maxps (a, b) is a > b ? a : b and minps (a, b) a < b ? a : b: the clamp's own tests,
        // NaN and signed zeros alike, one instruction each.
        control = (Float4) _mm_min_ps ((__m128) one, _mm_max_ps ((__m128) zero, (__m128) control));
        const Float4 target = 1.0f - control;
        // While every voice rises (for long stretches of the LFO's turn, so the branch follows
        // well) the next position need not wait for the fall's division.
        const Int4 rising = target > position;
        Float4 glide = riseCoeffs;
        if (_mm_movemask_ps ((__m128) rising) != 15)
        {
            const Float4 fall = fallCoeffs / ((1.0f - position) * 3.0f + 1.0f);
            glide = rising ? riseCoeffs : fall;
        }
        position += (target - position) * (Float4) _mm_min_ps ((__m128) one, (__m128) glide);

        amountOut[index] = amount[count - 1];
        return 1.0f - position;
    };

    // Each run's control path goes in the loop of the run before, so that neither the glide
    // nor the exponentials wait on the other.
    Float4 lengthsOf[2][run];
    for (int i = 0, m = std::min (run, n); i < m; ++i)
        lengthsOf[0][i] = controlStep (i);
    for (int start = 0, which = 0; start < n; start += run, which ^= 1)
    {
        const int m = std::min (run, n - start);
        const int nextStart = start + run, nextCount = std::min (run, n - nextStart); // none past the last
        Float4* const lengths = lengthsOf[which];
        Float4* const nextLengths = lengthsOf[which ^ 1];

        // The next run's control path beside this run's delays and noise levels, both lanes'
        // in one set of exponentials: the glide waits on itself from sample to sample, and the
        // exponentials fill the waits. Then the clock, its divisions two lanes at a time, in a
        // loop of its own: a sample's delay reaches its phase only through a long chain of the
        // exponential and two divisions, too long for the processor to look past with all the
        // rest in the same loop. Within a sample the clock ticks at every whole number that
        // phase + step reaches, and keeps the fraction after. Then the filter corners where they
        // move.
        int total[2] = { 0, 0 };
        Int4 totals {}, beyondTwo {};
        for (int i = 0; i < m; ++i)
        {
            if (i < nextCount)
                nextLengths[i] = controlStep (nextStart + i);
            // Lanes 0 and 1 the delays' exponents, 2 and 3 the noise levels', each worked as
            // l * span and (24 l - 80) ln 10 / 20 are.
            const Float4 l = __builtin_shuffle (lengths[i], Int4 { 0, 1, 0, 1 });
            const Float4 e = (Float4) tolvane::libraryFloats::exps ((__m128) ((l * exponentSlopes - exponentOffsets) * exponentScales));
            words = tape_random::step (words);
            const Float4 noise = __builtin_convertvector ((Int4) words, Float4) * 4.656612873077393e-10f;
            const Float4 terms = __builtin_shuffle (delayScales, noise, Int4 { 0, 1, 4, 5 }) * e;
            noises[i] = __builtin_shuffle (terms, Int4 { 2, 3, 3, 3 });
            delays[i] = terms;
        }
        for (int i = 0; i < m; ++i)
        {
            const Double2 clockHz = 512.0 / (Double2) _mm_cvtps_pd ((__m128) delays[i]);
            const Double2 step = clockHz / rates;
            clocks[i][0] = clockHz[0];
            clocks[i][1] = clockHz[1];
            ticks[i][0] = step[0];
            ticks[i][1] = step[1];
            phases[i][0] = phase[0];
            phases[i][1] = phase[1];
            // Where the sample's first and second possible ticks fall between its input and the last.
            const Float4 first = (Float4) _mm_cvtpd_ps ((__m128d) ((1.0 - phase) / step));
            const Float4 second = (Float4) _mm_cvtpd_ps ((__m128d) ((2.0 - phase) / step));
            fractions[i] = (Float4) _mm_movelh_ps ((__m128) first, (__m128) second);
            const Double2 reached = phase + step;
            const __m128i whole = _mm_cvttpd_epi32 ((__m128d) reached); // the phase is never negative
            phase = reached - (Double2) _mm_cvtepi32_pd (whole);
            // The counts go by as two lanes of whole numbers (the conversion leaves the upper two 0).
            totals += (Int4) whole;
            beyondTwo |= (Int4) whole > 2;
            _mm_storel_epi64 ((__m128i*) tickCounts[i], whole);
            _mm_storel_epi64 ((__m128i*) ticksSoFar[i], (__m128i) totals);
        }
        total[0] = totals[0];
        total[1] = totals[1];
        const bool atMostTwo = _mm_movemask_ps ((__m128) beyondTwo) == 0;

        // The filters update on the sample where the countdown runs out and every eighth after.
        int updates = 0;
        int at = std::max (countdown, 1) - 1;
        for (; at < m; at += 8)
        {
            Double2 corners;
            for (int lane = 0; lane < 2; ++lane)
            {
                double f = std::min (0.45 * clocks[at][lane], 7500.0);
                f = std::max (f, 10.0);
                corners[lane] = std::min (f, 0.48 * rates[lane]);
            }
            const Double2 arguments = pi * corners / rates;
            if (arguments[0] != tangentArguments[0] || arguments[1] != tangentArguments[1])
            {
                libraryTangents (arguments, gains);
                tangentArguments = arguments;
            }
            // The same tangents give the coefficients the sections already hold.
            if (gains[0] == designedGains[0] && gains[1] == designedGains[1])
                continue;
            designedGains[0] = gains[0];
            designedGains[1] = gains[1];
            updateAt[updates] = at;

            // Lanes past the voices repeat the last one, as the ks do.
            const Float4 g { gains[0], gains[count - 1], gains[count - 1], gains[count - 1] };
            for (int s = 0; s < sectionCount; ++s)
            {
                const Float4 a1 = 1.0f / (1.0f + g * (g + ks[s]));
                const Float4 a2 = g * a1;
                updateA1[updates][s] = a1;
                updateA2[updates][s] = a2;
                updateA3[updates][s] = g * a2;
            }
            ++updates;
        }
        countdown = at + 1 - m;

        const auto copyLastLane = [&]
        {
            for (int i = 0; i < m; ++i)
                for (int lane = count; lane < 4; ++lane)
                    held[i][lane] = held[i][count - 1];
        };
        const auto shapedInput = [&] (int i) { return zero + shaped[start + i]; };
        const auto heldInput = [&] (int i) { return held[i]; };
        const auto filteredInput = [&] (int i) { return filtered[i]; };
        // The bias that moves with the delay and the two high-passes take each sample as the
        // reconstruction leaves it.
        const auto output = [&] (int j) __attribute__ ((always_inline))
        {
            if (j > 0)
            {
                const int i = j - 1;
                Float4 w = held[i];
                w += 0.8f * lengths[i]; // only the bias's movement survives the high-passes
                w = highPasses[0].process (w) * 0.66f;
                w = highPasses[1].process (w);
                for (int lane = 0; lane < count; ++lane)
                    outs[lane][start + i] = w[lane];
            }
        };
        if (std::max (total[0], total[1]) <= numBuckets)
        {
            // No bucket is handed out in this run that the run itself wrote, so what comes out
            // of the line is known before its input is: both filter pairs run side by side.
            popRun<count> (voices, m, ticksSoFar, noises, held);
            if (atMostTwo && std::max (total[0], total[1]) <= numBuckets - 2)
            {
                // Each sample the anti-alias pair leaves goes into the line in the same loop.
                TwoTickPush<count> pushes (voices, fractions, tickCounts, total);
                const auto outputAndPush = [&] (int j) __attribute__ ((always_inline))
                {
                    output (j);
                    if (j > 0)
                        pushes.push (j - 1, filtered[j - 1]);
                };
                runPairs (m, updateAt, updates, updateA1, updateA2, updateA3, outputAndPush,
                          job (antiAlias, shapedInput, filtered), job (reconstruct, heldInput, held));
                pushes.finish (voices);
            }
            else
            {
                runPairs (m, updateAt, updates, updateA1, updateA2, updateA3, output,
                          job (antiAlias, shapedInput, filtered), job (reconstruct, heldInput, held));
                for (int lane = 0; lane < count; ++lane)
                    clockLane<false> (*voices[lane], lane, m, filteredInput, ticks, phases, tickCounts, noises, held);
            }
        }
        else
        {
            runPairs (m, updateAt, updates, updateA1, updateA2, updateA3, nothingBeside,
                      job (antiAlias, shapedInput, filtered));
            for (int lane = 0; lane < count; ++lane)
                clockLane<true> (*voices[lane], lane, m, filteredInput, ticks, phases, tickCounts, noises, held);
            copyLastLane();
            runPairs (m, updateAt, updates, updateA1, updateA2, updateA3, output, job (reconstruct, heldInput, held));
        }
    }

    antiAlias.keep (sections);
    reconstruct.keep (sections);
    for (int lane = 0; lane < count; ++lane)
    {
        ChorusVoice& v = *voices[lane];
        v.lfoPhase = lfo[lane];
        v.centre = centre[lane];
        v.depth = depth[lane];
        v.amount = amount[lane];
        v.position = position[lane];
        v.filterCountdown = countdown;
        v.clockPhase = phase[lane];
        v.noiseState = words[lane];
        v.tangentArgument = tangentArguments[lane];
        v.tangent = gains[lane];
        v.designedTangent = designedGains[lane];
        const auto own = sectionsOf (v);
        for (int s = 0; s < sectionCount; ++s)
        {
            own[(size_t) s]->ic1 = sections[s].ic1[lane];
            own[(size_t) s]->ic2 = sections[s].ic2[lane];
            own[(size_t) s]->a1 = sections[s].a1[lane];
            own[(size_t) s]->a2 = sections[s].a2[lane];
            own[(size_t) s]->a3 = sections[s].a3[lane];
        }
        v.dcBlock1.x1 = highPasses[0].x1[lane];
        v.dcBlock1.y1 = highPasses[0].y1[lane];
        v.dcBlock2.x1 = highPasses[1].x1[lane];
        v.dcBlock2.y1 = highPasses[1].y1[lane];
    }
}
