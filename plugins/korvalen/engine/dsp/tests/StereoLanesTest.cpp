#include "plugins/korvalen/engine/dsp/Biquad.h"
#include "plugins/korvalen/engine/dsp/DelayLine.h"
#include "plugins/korvalen/engine/dsp/FilterDesign.h"
#include "plugins/korvalen/engine/dsp/OnePole.h"
#include "plugins/korvalen/engine/dsp/StateVariableFilter.h"
#include "plugins/korvalen/engine/tests/ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

using namespace krvn::dsp;
using krvn::dsp::testing::bitsOf;

namespace
{
float lane (__m128 v, int i)
{
    alignas (16) float f[4];
    _mm_store_ps (f, v);
    return f[i];
}

float wobble (int i, int channel)
{
    std::uint32_t h = static_cast<std::uint32_t> (i * 2 + channel) * 2654435761u;
    h ^= h >> 16;
    return (static_cast<float> (h & 0xFFFFu) / 32768.0f - 1.0f) * (channel == 0 ? 0.8f : 0.3f);
}
} // namespace

// The stereo loops hold their filters as lane pairs; each lane must be its scalar filter to the
// bit, with different settings on the two sides, and hand its state back to it.
TEST (KorvalenStereoLanes, FilterPairsAreTheirScalarFiltersToTheBit)
{
    OnePole poleL, poleR;
    poleL.coefficient = 0.3f;
    poleR.coefficient = 0.07f;
    Biquad biquadL, biquadR;
    makeLowPass (biquadL, 48000.0, 1200.0, 0.65);
    makePeaking (biquadR, 48000.0, 300.0, 2.0, 6.0);
    StateVariableFilter svfL, svfR;
    setSvf (svfL, 48000.0, 80.0, 0.8);
    setSvf (svfR, 48000.0, 2500.0, 4.0);

    OnePole pairedPoleL = poleL, pairedPoleR = poleR;
    Biquad pairedBiquadL = biquadL, pairedBiquadR = biquadR;
    StateVariableFilter pairedSvfL = svfL, pairedSvfR = svfR;
    int mismatches = 0;
    for (int block = 0; block < 50; ++block)
    {
        OnePolePair pole (pairedPoleL, pairedPoleR);
        BiquadPair biquad (pairedBiquadL, pairedBiquadR);
        StateVariableFilterPair svf (pairedSvfL, pairedSvfR);
        for (int i = 0; i < 32; ++i)
        {
            const int t = block * 32 + i;
            const float inL = wobble (t, 0), inR = wobble (t, 1);
            const __m128 in = _mm_setr_ps (inL, inR, 0.0f, 0.0f);
            const __m128 high = pole.highPass (in);
            const __m128 filtered = biquad.process (high);
            svf.process (filtered);

            const float highL = poleL.highPass (inL), highR = poleR.highPass (inR);
            const float filteredL = biquadL.process (highL), filteredR = biquadR.process (highR);
            svfL.process (filteredL);
            svfR.process (filteredR);
            const float pairs[][2] = { { lane (high, 0), highL },       { lane (high, 1), highR },
                                       { lane (filtered, 0), filteredL }, { lane (filtered, 1), filteredR },
                                       { lane (svf.band, 0), svfL.band }, { lane (svf.band, 1), svfR.band },
                                       { lane (svf.low, 0), svfL.low },   { lane (svf.low, 1), svfR.low } };
            for (const auto& p : pairs)
                mismatches += bitsOf (p[0]) != bitsOf (p[1]) ? 1 : 0;
        }
        pole.storeTo (pairedPoleL, pairedPoleR);
        biquad.storeTo (pairedBiquadL, pairedBiquadR);
        svf.storeTo (pairedSvfL, pairedSvfR);
        mismatches += bitsOf (pairedPoleR.state) != bitsOf (poleR.state) ? 1 : 0;
        mismatches += bitsOf (pairedBiquadL.s2) != bitsOf (biquadL.s2) ? 1 : 0;
        mismatches += bitsOf (pairedSvfR.ic1) != bitsOf (svfR.ic1) ? 1 : 0;
    }
    EXPECT_EQ (mismatches, 0);
}

// Two lines written in step read at one delay as a pair give each line's own cubic read, at
// whole, fractional, tiny and zero-or-negative delays and across the wrap of the buffer.
TEST (KorvalenStereoLanes, PairedCubicReadIsEachLinesRead)
{
    DelayLine a, b;
    a.setMinimumLength (64);
    b.setMinimumLength (64);
    int mismatches = 0;
    for (int t = 0; t < 300; ++t)
    {
        a.write (wobble (t, 0));
        b.write (wobble (t, 1));
        for (const double delay : { 1.0, 2.0, 2.25, 3.5, 7.999, 17.0, 40.3, 0.5, 0.0, -0.75 })
        {
            const __m128 pair = DelayLine::readCubicPair (a, b, delay);
            mismatches += bitsOf (lane (pair, 0)) != bitsOf (a.readCubic (delay)) ? 1 : 0;
            mismatches += bitsOf (lane (pair, 1)) != bitsOf (b.readCubic (delay)) ? 1 : 0;
        }
    }
    EXPECT_EQ (mismatches, 0);
}

// A block's paired reads taken as one run give each sample's own paired read, all four lanes:
// steady, gliding up and down across whole samples, resting on whole samples, one sample moving
// on its own, and reads that reach the wrap or lie at zero or below.
TEST (KorvalenStereoLanes, PairedRunReadIsEachSamplesPairedRead)
{
    struct Ramp
    {
        double from, to;
    };
    const Ramp ramps[] = { { 37.25, 37.25 }, { 10.0, 14.7 }, { 30.9, 22.1 }, { 20.0, 20.0 },
                           { 5.5, 5.5 + 1.0e-9 }, { 60.5, 58.0 }, { 1.5, -0.75 } };
    DelayLine a, b;
    a.setMinimumLength (64);
    b.setMinimumLength (64);
    constexpr int count = 15;
    int mismatches = 0;
    for (int t = 0; t < 200; ++t)
    {
        a.write (wobble (t, 0));
        b.write (wobble (t, 1));
        for (const auto& ramp : ramps)
        {
            double delays[count];
            for (int i = 0; i < count; ++i)
                delays[i] = ramp.from + (ramp.to - ramp.from) * i / (count - 1);
            if (t % 3 == 0)
                delays[count / 2] += 0.5;
            __m128 run[count];
            DelayLine::readCubicPairRun (a, b, delays, count, run);
            for (int i = 0; i < count; ++i)
            {
                const __m128 alone = DelayLine::readCubicPairAhead (a, b, delays[i], i);
                for (int l = 0; l < 4; ++l)
                    mismatches += bitsOf (lane (run[i], l)) != bitsOf (lane (alone, l)) ? 1 : 0;
            }
        }
    }
    EXPECT_EQ (mismatches, 0);
}
