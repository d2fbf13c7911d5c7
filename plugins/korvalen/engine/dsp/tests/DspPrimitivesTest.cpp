/*
 * Checks the engine's small signal and random-draw helpers against closed-form values, a slower
 * equivalent path or the range a draw must keep. Filters are judged by their impulse response:
 * impulseResponse sends one through a series of stages, and magnitudeAt turns it into the gain at
 * one frequency. Event draws are repeated with the same arguments to show that they are pure, and
 * rolled over many events to show their limits. No test shares state with another, so they can run
 * in any order.
 */
#include "plugins/korvalen/engine/morph/AccidentDraws.h"
#include "plugins/korvalen/engine/dsp/AntiAliasedTanh.h"
#include "plugins/korvalen/engine/dsp/AutoGain.h"
#include "plugins/korvalen/engine/dsp/DelayLine.h"
#include "plugins/korvalen/engine/dsp/FilterDesign.h"
#include "plugins/korvalen/engine/dsp/KindFade.h"
#include "plugins/korvalen/engine/dsp/Random.h"
#include "plugins/korvalen/engine/dsp/StateVariableFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

using namespace krvn::dsp;

TEST (KorvalenDelayLine, SizesToPowerOfTwoAndReadsCatmullRom)
{
    DelayLine line;
    line.setMinimumLength (5);
    EXPECT_EQ (line.getSize(), 8);
    line.setMinimumLength (1);
    EXPECT_EQ (line.getSize(), 4);

    line.setMinimumLength (16);
    const float samples[] = { 0.3f, -0.2f, 0.9f, 0.4f, -0.6f, 0.1f };
    for (float s : samples)
        line.write (s);
    // Delay 1 is the newest sample, and at a whole delay the cubic passes through the sample
    // itself.
    EXPECT_FLOAT_EQ (line.readCubic (1.0), 0.1f);
    EXPECT_FLOAT_EQ (line.read (1), 0.1f);
    // Halfway between the samples written three and two writes ago; neighbours four and one ago.
    const float pm1 = 0.9f, p0 = 0.4f, p1 = -0.6f, p2 = 0.1f;
    // At the midpoint the Catmull-Rom weights are -1, 9, 9 and -1 sixteenths: (-0.9 + 3.6 - 5.4 -
    // 0.1) / 16 = -0.175.
    EXPECT_NEAR (line.readCubic (2.5), (-pm1 + 9.0f * p0 + 9.0f * p1 - p2) / 16.0f, 1.0e-6f);
    // Measured from the newest sample and clamped to at least 1.
    EXPECT_FLOAT_EQ (line.readCubicFromNewest (0.0f), -0.6f);
    // Counted from the newest sample, 2 is delay 3 for readCubic, hence 0.4; the 0 above was
    // raised to 1, which is delay 2 and -0.6.
    EXPECT_FLOAT_EQ (line.readCubicFromNewest (2.0f), 0.4f);
}

TEST (KorvalenDelayLine, ShortRunsLandAsSingleWritesDoAcrossTheWrap)
{
    // Every run length a sub-block can have, from every position of a small ring: the run must
    // leave the line (contents and write index) as the same samples written one at a time.
    for (int count = 0; count <= 33; ++count)
        for (int start = 0; start < 64; ++start)
        {
            DelayLine byRun, bySample;
            byRun.setMinimumLength (64);
            bySample.setMinimumLength (64);
            // The earlier samples are all at or below -1 and the run's at or above 0.5, so neither
            // can pass for the other in the comparison.
            for (int i = 0; i < start; ++i)
            {
                byRun.write (-1.0f - static_cast<float> (i));
                bySample.write (-1.0f - static_cast<float> (i));
            }
            std::vector<float> run (static_cast<size_t> (count));
            for (int i = 0; i < count; ++i)
                run[static_cast<size_t> (i)] = 0.5f + static_cast<float> (i);
            // With count 0 the vector is empty and data() may be null; the line must then stay as
            // it was.
            byRun.writeRun (run.data(), count);
            for (const float x : run)
                bySample.write (x);
            ASSERT_EQ (byRun.getWriteIndex(), bySample.getWriteIndex()) << count << " from " << start;
            // Reading the whole ring, not just the run, also catches a run that overwrites older
            // samples beyond its own length.
            for (int delay = 1; delay <= 64; ++delay)
                ASSERT_EQ (byRun.read (delay), bySample.read (delay)) << count << " from " << start << " at " << delay;
        }
}

TEST (KorvalenDelayLine, ReadFromNewestIsTheDoubleReadBitForBit)
{
    DelayLine line;
    line.setMinimumLength (64);
    std::uint32_t state = 12345u;
    for (int i = 0; i < 64 + 29; ++i) // wraps the write index past the buffer's seam
    {
        state = state * 1664525u + 1013904223u;
        line.write (static_cast<float> (state >> 8) / 8388608.0f - 1.0f);
    }
    // The longest distance the read accepts. The expected value repeats this clamp, so longer
    // requests such as 1000 must land on the same sample.
    const float hi = static_cast<float> (line.getMask() - 4);
    // The neighbours of 1, 2 and hi sit where the whole part of the delay changes or the clamp
    // sets in, the places where float and double arithmetic could part.
    std::vector<float> delays { -3.0f, 0.0f, 0.999f, 1.0f, 2.0f, 17.0f, hi, hi + 0.5f, 1000.0f,
                                std::nextafter (1.0f, 2.0f), std::nextafter (2.0f, 1.0f), std::nextafter (hi, 0.0f) };
    for (int i = 0; i <= 6000; ++i)
        delays.push_back (1.0f + static_cast<float> (i) * 0.01f);
    for (float d : delays)
    {
        const double clamped = std::clamp (static_cast<double> (d), 1.0, static_cast<double> (hi));
        // The clamp comes before the added 1, and both are done in double, so the expected
        // position carries no float rounding of its own.
        const float expected = line.readCubic (clamped + 1.0);
        const float got = line.readCubicFromNewest (d);
        // Comparing bytes also tells 0 from -0, which == would call equal.
        EXPECT_EQ (std::memcmp (&expected, &got, sizeof got), 0) << "delay " << d << ": " << got << " vs " << expected;
    }
}

TEST (KorvalenKindLookup, InterpolatesAndClamps)
{
    // The gaps, 3 and 4, differ, so a lookup in the wrong segment shows: 0.5 gives 2 + 3 x 0.5 =
    // 3.5, and 1.5 gives 5 + 4 x 0.5 = 7.
    const float table[3] = { 2.0f, 5.0f, 9.0f };
    struct Case
    {
        const char* name;
        float k, expected;
    } cases[] = { { "first", 0.0f, 2.0f }, { "between first two", 0.5f, 3.5f }, { "middle", 1.0f, 5.0f },
                  { "mean of second and third", 1.5f, 7.0f }, { "below range", -3.0f, 2.0f }, { "above range", 7.0f, 9.0f } };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (kindLookup (table, c.k), c.expected) << c.name;
}

TEST (KorvalenKindFade, StartsAtSelectionThenMovesByStep)
{
    KindFade fade;
    // A new fade is unset, so this update ignores the step and puts the full weight on kind 2 at
    // once.
    fade.update (2, 0.25f);
    EXPECT_EQ (fade.x, 0.0f);
    EXPECT_EQ (fade.z, 1.0f);
    // Now the step counts: x rises from 0 to 0.25 while z falls from 1 to 0.75, so the weights
    // still add up to 1.
    fade.update (0, 0.25f);
    EXPECT_FLOAT_EQ (fade.x, 0.25f);
    EXPECT_FLOAT_EQ (fade.z, 0.75f);
    EXPECT_FLOAT_EQ (slew (0.0f, 5.0f, 0.5f), 0.5f);
    // The target is only 0.1 away, less than the step, so slew lands on it without overshooting.
    EXPECT_FLOAT_EQ (slew (1.0f, 0.9f, 0.5f), 0.9f);
}

TEST (KorvalenRandom, ValueNoiseHitsLatticeAndStaysInRange)
{
    const std::uint32_t key = 0x1234u;
    // At a whole x the blend fraction is 0, leaving only the hash of that cell, stretched from
    // 0..1 to -1..1. Negative cells wrap to unsigned the same way on both sides.
    for (int i = -3; i < 5; ++i)
        EXPECT_FLOAT_EQ (valueNoise (i, key), 2.0f * hash01 ((static_cast<std::uint32_t> (i) * 0x9E3779B1u) ^ key) - 1.0f) << i;

    float lo = 1.0f, hi = 0.0f;
    Xorshift rng;
    float xlo = 1.0f, xhi = -1.0f;
    for (std::uint32_t n = 0; n < 20000; ++n)
    {
        const float h = hash01 (n * 2654435761u);
        lo = std::min (lo, h);
        hi = std::max (hi, h);
        const float v = valueNoise (n * 0.013, key);
        ASSERT_GE (v, -1.0f);
        ASSERT_LE (v, 1.0f);
        const float x = rng.next();
        xlo = std::min (xlo, x);
        xhi = std::max (xhi, x);
    }
    EXPECT_GE (lo, 0.0f);
    EXPECT_LT (hi, 1.0f);
    EXPECT_GT (hi - lo, 0.99f);
    EXPECT_GE (xlo, -1.0f);
    // The generator keeps 24 bits, so its largest value is (2^24 - 1) / 2^23 - 1, just below 1.
    EXPECT_LT (xhi, 1.0f);
    EXPECT_GT (xhi - xlo, 1.99f);
}

TEST (KorvalenAntiAliasedTanh, MatchesTanhOnSteadyInputAndStaysBounded)
{
    AntiAliasedTanh shaper;
    float y = 0.0f;
    // The first call still sees a step from 0 to 0.7; only once the input repeats does the output
    // become the tanh of the held value.
    for (int i = 0; i < 4; ++i)
        y = shaper.process (0.7f);
    EXPECT_NEAR (y, std::tanh (0.7f), 1.0e-6f);

    // Forgets the held 0.7, so that the next sample is a step from 0.
    shaper.clear();
    // A jump from 0 to x gives the mean slope of tanh, log cosh(x) / x.
    const float jump = shaper.process (2.0f);
    // About 1.325 / 2 = 0.6625, well below tanh (2) = 0.964, because the shaper averages the curve
    // over the step.
    EXPECT_NEAR (jump, std::log (std::cosh (2.0)) / 2.0, 1.0e-6);

    // cosh (1e4) is too large even for a double, so log cosh must be worked out without forming
    // cosh first.
    for (float x : { 60.0f, -80.0f, 1.0e4f, -3.0f })
    {
        const float out = shaper.process (x);
        EXPECT_TRUE (std::isfinite (out));
        EXPECT_LE (std::abs (out), 1.0f);
    }
}

TEST (KorvalenAutoGain, FollowsLoudnessWithinLimitsAndHoldsThroughSilence)
{
    AutoGain gain;
    gain.configure (0.01, 0.5, 2.0);
    for (int block = 0; block < 400; ++block)
    {
        // The update comes before this block's samples are tracked, so the gain rests on earlier
        // blocks.
        gain.update();
        for (int i = 0; i < 32; ++i)
        {
            gain.trackInput (0.1f);
            gain.trackOutput (0.4f); // four times too loud: clamped at the minimum
        }
    }
    // Equal loudness would need 0.1 / 0.4 = 0.25, but the lower limit of 0.5 stops the gain there.
    EXPECT_NEAR (gain.gain, 0.5f, 1.0e-3f);

    const float held = gain.gain;
    // Sets the tracked power to exact silence without waiting for it to decay; the gain must then
    // hold, not run to a limit.
    gain.inputPower = 0.0f;
    gain.update();
    EXPECT_EQ (gain.gain, held);
    // With both ends of the gain ramp equal, any point along it, such as the midpoint below, gives
    // the held gain.
    EXPECT_EQ (gain.previousGain, held);
    EXPECT_FLOAT_EQ (gain.gainAt (0.5f), held);
}

namespace
{
// The stages run in series and keep their state afterwards, so a stage used again needs clear()
// first.
std::vector<float> impulseResponse (std::initializer_list<Biquad*> stages, int length)
{
    std::vector<float> out (static_cast<size_t> (length));
    for (int i = 0; i < length; ++i)
    {
        float x = i == 0 ? 1.0f : 0.0f;
        for (auto* bq : stages)
            x = bq->process (x);
        out[static_cast<size_t> (i)] = x;
    }
    return out;
}

// One term of a Fourier sum over h. It matches the filter's true gain only if the response has
// died away within h; at frequency 0 it is simply the sum of the samples.
double magnitudeAt (const std::vector<float>& h, double frequency, double fs)
{
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < h.size(); ++i)
    {
        re += h[i] * std::cos (6.283185307179586 * frequency * i / fs);
        im -= h[i] * std::sin (6.283185307179586 * frequency * i / fs);
    }
    return std::sqrt (re * re + im * im);
}
} // namespace

TEST (KorvalenFilterDesign, ResponsesHaveTheirGains)
{
    const double fs = 48000.0;
    Biquad lp, hp, peak;
    // A second-order low-pass or high-pass has a gain of Q at its corner, so Q = 0.7071 gives the
    // sqrt (0.5) expected at 1000 Hz.
    makeLowPass (lp, fs, 1000.0, 0.7071);
    makeHighPass (hp, fs, 1000.0, 0.7071);
    makePeaking (peak, fs, 2000.0, 1.0, 6.0);
    const auto hLp = impulseResponse ({ &lp }, 8192);
    const auto hHp = impulseResponse ({ &hp }, 8192);
    const auto hPeak = impulseResponse ({ &peak }, 8192);
    EXPECT_NEAR (magnitudeAt (hLp, 0.0, fs), 1.0, 1.0e-3);
    EXPECT_NEAR (magnitudeAt (hLp, 1000.0, fs), std::sqrt (0.5), 1.0e-3);
    EXPECT_NEAR (magnitudeAt (hHp, 0.0, fs), 0.0, 1.0e-3);
    EXPECT_NEAR (magnitudeAt (hHp, 1000.0, fs), std::sqrt (0.5), 1.0e-3);
    EXPECT_NEAR (20.0 * std::log10 (magnitudeAt (hPeak, 2000.0, fs)), 6.0, 0.01);

    // The low-pass is clamped to 0.45 fs, so an absurd frequency still designs a stable filter.
    Biquad clamped;
    makeLowPass (clamped, fs, 1.0e6, 0.7);
    const auto hClamped = impulseResponse ({ &clamped }, 4096);
    // An unstable design would grow with time, so a vanishing last sample shows that the response
    // decays.
    EXPECT_LT (std::abs (hClamped.back()), 1.0e-6f);
}

TEST (KorvalenFilterDesign, CrossoverSumsFlatAndShelfPairCancels)
{
    const double fs = 48000.0;
    Biquad x[4];
    makeCrossover (x, fs, 800.0);
    // The first two stages make the low band and the last two the high band, each pair in series.
    Biquad lowA = x[0], lowB = x[1], highA = x[2], highB = x[3];
    const auto low = impulseResponse ({ &lowA, &lowB }, 16384);
    const auto high = impulseResponse ({ &highA, &highB }, 16384);
    std::vector<float> sum (low.size());
    for (size_t i = 0; i < sum.size(); ++i)
        sum[i] = low[i] + high[i];
    for (double f : { 50.0, 400.0, 800.0, 1600.0, 10000.0 })
        EXPECT_NEAR (magnitudeAt (sum, f, fs), 1.0, 2.0e-3) << f;
    // Each of the two low stages gives 0.7071 at the crossover, together 0.5; the high band adds
    // the other half in phase, which makes the sum 1.
    EXPECT_NEAR (magnitudeAt (low, 800.0, fs), 0.5, 2.0e-3);

    Biquad boost, cut;
    makeShelfPair (boost, fs, 600.0, 1.0, 0);
    makeShelfPair (cut, fs, 600.0, 1.0, 1);
    const auto hBoost = impulseResponse ({ &boost }, 8192);
    EXPECT_NEAR (magnitudeAt (hBoost, 0.0, fs), 1.0, 1.0e-3);
    EXPECT_NEAR (magnitudeAt (hBoost, 20000.0, fs), 2.0, 0.03);
    // Drops what the previous response left in the filter, so the cascade below starts from
    // silence.
    boost.clear();
    const auto both = impulseResponse ({ &boost, &cut }, 64);
    // The cut is the exact inverse of the boost, so the impulse comes out unchanged: 1, then
    // zeros.
    EXPECT_NEAR (both[0], 1.0f, 1.0e-5f);
    for (size_t i = 1; i < both.size(); ++i)
        EXPECT_NEAR (both[i], 0.0f, 1.0e-5f) << i;
}

TEST (KorvalenStateVariableFilter, LowPassesDcAndClampsFrequency)
{
    StateVariableFilter svf;
    // The clamp brings 1 MHz down to 21600 Hz. Unclamped, the tangent's argument would pass its
    // poles and g would come out negative.
    setSvf (svf, 48000.0, 1.0e6, 0.8); // clamped to 0.45 fs: still stable
    EXPECT_FLOAT_EQ (svf.k, 1.25f);
    for (int i = 0; i < 2000; ++i)
        svf.process (0.5f);
    // On a constant input the filter settles with the low output at the input and the band at 0,
    // so high, x - k band - low, is 0 too.
    EXPECT_NEAR (svf.low, 0.5f, 1.0e-4f);
    EXPECT_NEAR (svf.band, 0.0f, 1.0e-4f);
    EXPECT_NEAR (svf.high (0.5f), 0.0f, 1.0e-4f);
}

TEST (KorvalenAccidents, FindAccidentIsPureAndBounded)
{
    const auto none = findAccident (12.3, 0.0f, 0.5f, 1.8f, 0xACC1u);
    EXPECT_EQ (none.strength, 0.0f);
    EXPECT_EQ (none.index, -1);

    // Probability 1: every second holds an event; strengths stay within 0..1 and events last
    // at most 1.8 s, so the winner's cell lies at most two seconds back.
    int found = 0;
    // About 1540 times are sampled, so the count checked at the end needs an event under way at
    // roughly two in three of them.
    for (double t = 3.0; t < 60.0; t += 0.037)
    {
        const auto a = findAccident (t, 1.0f, 0.5f, 1.8f, 99u);
        const auto b = findAccident (t, 1.0f, 0.5f, 1.8f, 99u);
        EXPECT_EQ (a.index, b.index);
        EXPECT_EQ (a.strength, b.strength);
        EXPECT_LE (a.strength, 1.0f);
        if (a.strength > 0.0f)
        {
            ++found;
            EXPECT_GE (a.index, static_cast<std::int64_t> (std::floor (t)) - 2);
            EXPECT_LE (a.index, static_cast<std::int64_t> (std::floor (t)));
            EXPECT_GT (a.progress, 0.0f);
            EXPECT_LT (a.progress, 1.0f);
        }
    }
    EXPECT_GT (found, 1000);
}

TEST (KorvalenAccidents, RollsSetKindDepthLeadAndShares)
{
    std::set<int> kinds, leads;
    for (int event = 0; event < 400; ++event)
    {
        AccidentState state;
        rollAccident (state, event, 7, 0.5f);
        kinds.insert (state.tapeAccidentKind);
        leads.insert (state.accidentModule);
        ASSERT_GE (state.accidentModule, 0);
        ASSERT_LE (state.accidentModule, 7);
        // The base range 0.5..1.3 is scaled by 1.4 for the amount 0.5 passed in: 0.7 to 1.82.
        EXPECT_GE (state.accidentDepth, 0.5f * 1.4f);
        EXPECT_LE (state.accidentDepth, 1.3f * 1.4f);
        for (int m = 0; m < 8; ++m)
        {
            if (m == state.accidentModule)
                EXPECT_EQ (state.accidentLevelTargets[m], 1.0f);
            else
            {
                // Modules other than the lead draw a share of at least 0.35 x 1.5 = 0.525, and
                // none exceeds the lead's 1.
                EXPECT_GE (state.accidentLevelTargets[m], 0.35f * 1.5f);
                EXPECT_LE (state.accidentLevelTargets[m], 1.0f);
            }
        }
        AccidentState kick;
        rollKickAccident (kick, event, 7, 0.5f);
        AccidentState again;
        rollKickAccident (again, event, 7, 0.5f);
        EXPECT_EQ (kick.accidentModule, again.accidentModule);
        EXPECT_EQ (kick.accidentDepth, again.accidentDepth);
    }
    // Over 400 events every tape kind and every one of the eight modules must have come up at
    // least once.
    EXPECT_EQ (kinds.size(), 3u);
    EXPECT_EQ (leads.size(), 8u);

    // Different salts: the kick draw is not the scheduled draw of the same event.
    int same = 0;
    for (int event = 0; event < 50; ++event)
    {
        AccidentState a, k;
        rollAccident (a, event, 7, 0.0f);
        rollKickAccident (k, event, 7, 0.0f);
        same += a.accidentDepth == k.accidentDepth ? 1 : 0;
    }
    // A few equal depths among the 50 pairs are tolerated as chance; a shared salt would make far
    // more of them match.
    EXPECT_LT (same, 5);
}

TEST (KorvalenAccidents, KickEventsNeedShake)
{
    const double now = 100.0;
    for (int event = 0; event < 200; ++event)
    {
        AccidentState calm;
        rollKickEvents (calm, event, false, 3, 0.3f, now);
        // An end time of 0 means that the module is not knocked out, and a swap position of -1
        // that nothing is swapped.
        for (double end : calm.knockOutEnds)
            EXPECT_EQ (end, 0.0);
        EXPECT_EQ (calm.swapPosition, -1);

        AccidentState shaken;
        rollKickEvents (shaken, event, false, 3, 0.8f, now);
        int knocked = 0;
        for (double end : shaken.knockOutEnds)
            if (end > 0.0)
            {
                ++knocked;
                // A knock-out lasts 2 to 5 times 1.8 s, so it ends between 103.6 and 109 s here;
                // the 1e-9 allows for rounding.
                EXPECT_GE (end, now + 2.0 * 1.8 - 1.0e-9);
                EXPECT_LE (end, now + 5.0 * 1.8 + 1.0e-9);
            }
        EXPECT_GE (knocked, 1);
        EXPECT_LE (knocked, 2);
        ASSERT_GE (shaken.swapPosition, 0);
        EXPECT_LE (shaken.swapPosition, 6);
        // A swap lasts longer, 3 to 6 times 1.8 s, and so ends between 105.4 and 110.8 s.
        EXPECT_GE (shaken.swapEnd, now + 3.0 * 1.8 - 1.0e-9);
        EXPECT_LE (shaken.swapEnd, now + 6.0 * 1.8 + 1.0e-9);
    }
}
