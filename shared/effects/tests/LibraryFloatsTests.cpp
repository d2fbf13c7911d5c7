#include "shared/effects/LibraryFloats.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>
#include <xmmintrin.h>

namespace
{
namespace lf = tolvane::libraryFloats;

float fromBits (std::uint32_t b) { return std::bit_cast<float> (b); }
std::uint32_t bitsOf (float f) { return std::bit_cast<std::uint32_t> (f); }

float libraryExp (float x) { return std::exp (x); }
float libraryPower (float y) { return std::pow (10.0f, y); }
float libraryLog (float x) { return std::log10 (x); }
float libraryExpOfMinusTwice (float a) { return std::exp (-2.0f * a); }

using FourFunction = __m128 (*) (__m128);

struct Function
{
    const char* name;
    FourFunction four; // null for the one-lane and two-lane forms
    float (*library) (float);
    bool twoLanes = false;
};

__m128 oneLane (__m128 a) { return lf::expOfMinusTwice (a); }

const Function functions[] = {
    { "exps", lf::exps, libraryExp },
    { "powersOf10", lf::powersOf10, libraryPower },
    { "log10s", lf::log10s, libraryLog },
    { "expOfMinusTwice", nullptr, libraryExpOfMinusTwice },
    { "expOfMinusTwiceInTwoLanes", nullptr, libraryExpOfMinusTwice, true },
};

// Runs x through the function, four lanes at once (or lane 0 alone, or two pairs in lanes 0 and
// 1), and counts the lanes
// whose float is not the library's, keeping the first such argument.
struct Tally
{
    long checked = 0, wrong = 0;
    float firstWrong = 0.0f;

    void check (const Function& f, const float (&x)[4])
    {
        alignas (16) float got[4];
        if (f.four != nullptr)
            _mm_store_ps (got, f.four (_mm_loadu_ps (x)));
        else if (f.twoLanes)
            for (int pair = 0; pair < 4; pair += 2)
            {
                const __m128 both = lf::expOfMinusTwiceInTwoLanes (_mm_setr_ps (x[pair], x[pair + 1], 0.0f, 0.0f));
                got[pair] = _mm_cvtss_f32 (both);
                got[pair + 1] = _mm_cvtss_f32 (_mm_shuffle_ps (both, both, 1));
            }
        else
            for (int lane = 0; lane < 4; ++lane)
                got[lane] = _mm_cvtss_f32 (oneLane (_mm_set_ss (x[lane])));
        for (int lane = 0; lane < 4; ++lane)
        {
            ++checked;
            if (bitsOf (got[lane]) != bitsOf (f.library (x[lane])))
            {
                if (wrong++ == 0)
                    firstWrong = x[lane];
            }
        }
    }
};

// Every `stride`-th float of one sign with magnitudes [from, to] (bit patterns), four at a time.
void sweep (const Function& f, bool negative, float from, float to, std::uint32_t stride, Tally& tally)
{
    const std::uint32_t sign = negative ? 0x80000000u : 0u;
    const std::uint32_t first = bitsOf (from), last = bitsOf (to);
    float x[4];
    int filled = 0;
    for (std::uint64_t b = first; b <= last; b += stride)
    {
        x[filled++] = fromBits (static_cast<std::uint32_t> (b) | sign);
        if (filled == 4)
        {
            tally.check (f, x);
            filled = 0;
        }
    }
    for (; filled > 0 && filled < 4; ++filled)
        x[filled] = x[0];
    if (filled == 4)
        tally.check (f, x);
}

struct Range
{
    int function;
    bool negative;
    float from, to;
};

// The ranges the products and beyond: exp from -104 (its float reaches zero) past overflow,
// 10^y past both ends of the normal floats, log10 over every positive normal float, e^(-2 a)
// for the preamp's 0 .. 75 and past it, alone and two at a time.
const Range ranges[] = {
    { 0, true, 0.0f, 104.0f },
    { 0, false, 0.0f, 89.0f },
    { 1, true, 0.0f, 46.0f },
    { 1, false, 0.0f, 39.0f },
    { 2, false, FLT_MIN, FLT_MAX },
    { 3, false, 0.0f, 76.0f },
    { 3, true, 0.0f, 45.0f },
    { 4, false, 0.0f, 76.0f },
    { 4, true, 0.0f, 45.0f },
};

TEST (LibraryFloats, EverySeventhFloatOfEachRangeIsTheLibrarys)
{
    for (const Range& range : ranges)
    {
        const Function& f = functions[range.function];
        Tally tally;
        sweep (f, range.negative, range.from, range.to, 7, tally);
        EXPECT_EQ (tally.wrong, 0) << f.name << (range.negative ? " of -" : " of ") << range.to << "..: first at "
                                   << tally.firstWrong << " of " << tally.checked;
    }
}

// Of every float, those where the library's float is not the nearest to our working while our
// working lies furthest from halfway between floats (closest to slipping out of the edge test's
// reach), each with its neighbours a few units either side.
struct Hard
{
    int function;
    float x;
};

const Hard hardCases[] = {
    { 0, -0x1.ce651ep-8f }, { 0, 0x1.f88e52p+5f }, { 0, -0x1.bbbaf6p+4f },
    { 1, 0x1.2345bp+5f },   { 1, 0x1.d7eb04p+3f }, { 1, -0x1.e6b08cp+4f },
    { 3, 0x1.ce651ep-9f },  { 3, 0x1.bbbaf6p+3f }, { 3, -0x1.f88e52p+4f },
    { 4, 0x1.ce651ep-9f },  { 4, 0x1.bbbaf6p+3f }, { 4, -0x1.f88e52p+4f },
};

TEST (LibraryFloats, FloatsNearRoundingEdgesAreTheLibrarys)
{
    for (const Hard& hard : hardCases)
    {
        const Function& f = functions[hard.function];
        Tally tally;
        const std::uint32_t centre = bitsOf (hard.x);
        float x[4];
        for (std::uint32_t b = centre - 8; b < centre + 8; b += 4)
        {
            for (int lane = 0; lane < 4; ++lane)
                x[lane] = fromBits (b + static_cast<std::uint32_t> (lane));
            tally.check (f, x);
        }
        EXPECT_EQ (tally.wrong, 0) << f.name << " near " << hard.x << ": first at " << tally.firstWrong;
    }
}

// Zeros, infinities, NaNs, denormals, negatives and the ends of the ranges worked in double, in
// every lane beside ordinary values, with denormals kept and with them flushed as on the audio
// thread.
TEST (LibraryFloats, SpecialValuesAreTheLibrarysInEveryLaneAndFloatMode)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float denormal = std::numeric_limits<float>::denorm_min();
    std::vector<float> specials = { 0.0f, -0.0f, inf, -inf, nan, -nan, denormal, -denormal, FLT_MIN * 0.75f,
                                    -FLT_MIN * 0.75f, FLT_MIN, -FLT_MIN, FLT_MAX, -FLT_MAX, 1.0f, -1.0f, 10.0f, 1e10f,
                                    1e-10f, -1e-30f, 3.0e38f, 1e-38f };
    for (float edge : { lf::detail::expReach, 0.5f * lf::detail::expReach, lf::detail::powerReach, 87.3365f, 88.7228f,
                        37.9297f, 38.5318f, 103.97f, 149.0f, 44.0f })
        for (float near : { std::nextafter (edge, 0.0f), edge, std::nextafter (edge, inf) })
        {
            specials.push_back (near);
            specials.push_back (-near);
        }

    const unsigned saved = _mm_getcsr();
    for (const unsigned mode : { 0u, 0x8040u }) // plain; flush to zero and denormals as zero
    {
        _mm_setcsr ((saved & ~0x8040u) | mode);
        for (const Function& f : functions)
            for (const float special : specials)
                for (int lane = 0; lane < 4; ++lane)
                {
                    float x[4] = { 0.5f, -2.0f, 3.25f, 0.125f };
                    x[lane] = special;
                    Tally tally;
                    tally.check (f, x);
                    EXPECT_EQ (tally.wrong, 0) << f.name << " of " << special << " in lane " << lane << ", mode " << mode;
                }
    }
    _mm_setcsr (saved);
}

// Any length, from any address: every element the library's, nothing past the end touched.
TEST (LibraryFloats, BlockFormsGiveTheLibrarysFloatsForAnyLength)
{
    struct Block
    {
        const char* name;
        void (*inPlace) (float*, int);
        float (*library) (float);
        float first, step;
    };
    const Block blocks[] = {
        { "log10sInPlace", lf::log10sInPlace, libraryLog, 0.37f, 1.93f },
        { "powersOf10InPlace", lf::powersOf10InPlace, libraryPower, -13.1f, 1.37f },
    };
    const float sentinel = -1234.5f;
    for (const Block& block : blocks)
        for (int n = 0; n <= 13; ++n)
            for (int offset = 0; offset < 4; ++offset)
            {
                std::array<float, 24> buffer;
                buffer.fill (sentinel);
                std::array<float, 24> want = buffer;
                for (int i = 0; i < n; ++i)
                {
                    buffer[static_cast<size_t> (offset + i)] = block.first + block.step * static_cast<float> (i);
                    want[static_cast<size_t> (offset + i)] = block.library (buffer[static_cast<size_t> (offset + i)]);
                }
                block.inPlace (buffer.data() + offset, n);
                for (size_t i = 0; i < buffer.size(); ++i)
                    EXPECT_EQ (bitsOf (buffer[i]), bitsOf (want[i])) << block.name << " n " << n << " offset " << offset << " at " << i;
            }
}

// The double workings themselves, against long double, so the claim the edge test rests on holds
// with room: the lanes' within 3e-12, the single lane's finer table within 7e-12.
TEST (LibraryFloats, DoubleWorkingsComeWithinTheirStatedBounds)
{
    struct Working
    {
        const char* name;
        double (*of) (double);
        double bound;
    };
    const Working workings[] = {
        { "lanes", [] (double x) { return _mm_cvtsd_f64 (lf::exponentials (_mm_set1_pd (x))); }, 3e-12 },
        { "single lane",
          [] (double x) { return _mm_cvtsd_f64 (lf::detail::finePowerOf2 (_mm_set_sd (x * lf::detail::log2OfE1024))); }, 7e-12 },
    };
    for (const Working& working : workings)
    {
        double worst = 0.0;
        for (double x = -700.0; x <= 700.0; x += 0.0137)
        {
            const long double truth = std::exp (static_cast<long double> (x));
            worst = std::max (worst, static_cast<double> (std::fabs ((working.of (x) - truth) / truth)));
        }
        EXPECT_LT (worst, working.bound) << working.name;
    }
}
} // namespace
