#include "plugins/orlenby/engine/AccurateTanh.h"
#include "plugins/orlenby/engine/ChorusVoice.h"
#include "plugins/orlenby/engine/SlapEcho.h"
#include "plugins/orlenby/tests/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

TEST (ChorusVoice, TheTwoVoicesDifferFromTheFirstSampleAndReportTheirAmount)
{
    ChorusVoice left, right;
    right.startPhase = 0.25f;
    right.seed = 0x85EBCA6Bu;
    left.prepare (rate);
    right.prepare (rate);

    auto noise = makeNoise (256, 0.5f);
    float outLeft[256], outRight[256], amountLeft[256], amountRight[256];
    left.process (noise.data(), outLeft, amountLeft, 256);
    right.process (noise.data(), outRight, amountRight, 256);

    EXPECT_NE (outLeft[0], outRight[0]);
    EXPECT_EQ (amountLeft[255], 0.0f);
    EXPECT_EQ (amountRight[0], 0.0f);
    for (float v : outLeft)
        EXPECT_TRUE (std::isfinite (v));
}

TEST (ChorusVoice, ResetSnapsTheAmountAndRestartsTheLfo)
{
    ChorusVoice voice;
    voice.startPhase = 0.25f;
    voice.prepare (rate);
    voice.targetAmount = 0.7f;

    auto noise = makeNoise (1000, 0.5f);
    std::vector<float> out (1000), amount (1000);
    voice.process (noise.data(), out.data(), amount.data(), 1000);
    EXPECT_GT (amount[999], 0.0f);
    EXPECT_LT (amount[999], 0.7f);

    voice.reset();
    EXPECT_EQ (voice.amount, 0.7f);
    EXPECT_EQ (voice.lfoPhase, 0.25f);
    EXPECT_EQ (voice.noiseState, voice.seed);
}

// The chain runs both voices side by side; each must give what it gives running by itself,
// across block lengths and while the amount moves.
TEST (ChorusVoice, APairRunTogetherGivesEachVoicesOwnSamples)
{
    ChorusVoice pairLeft, pairRight, aloneLeft, aloneRight;
    for (ChorusVoice* v : { &pairRight, &aloneRight })
    {
        v->startPhase = 0.25f;
        v->seed = 0x85EBCA6Bu;
    }
    for (ChorusVoice* v : { &pairLeft, &pairRight, &aloneLeft, &aloneRight })
        v->prepare (rate);

    auto noise = makeNoise (4000, 0.8f);
    std::vector<float> shaped (noise.size());
    ChorusVoice::shapeInput (noise.data(), shaped.data(), (int) noise.size());

    std::vector<float> pairOutLeft (noise.size()), pairOutRight (noise.size()), pairAmount (noise.size());
    std::vector<float> aloneOutLeft (noise.size()), aloneOutRight (noise.size()), aloneAmount (noise.size());
    int start = 0;
    int block = 0;
    for (int length : { 1, 37, 64, 65, 256, 7, 300, 129 })
    {
        const float target = (block++ % 3) * 0.45f;
        for (ChorusVoice* v : { &pairLeft, &pairRight, &aloneLeft, &aloneRight })
            v->targetAmount = target;
        ChorusVoice::processShapedPair (pairLeft, pairRight, shaped.data() + start, pairOutLeft.data() + start,
                                        pairOutRight.data() + start, pairAmount.data() + start, length);
        aloneLeft.processShaped (shaped.data() + start, aloneOutLeft.data() + start, aloneAmount.data() + start, length);
        aloneRight.processShaped (shaped.data() + start, aloneOutRight.data() + start, aloneAmount.data() + start, length);
        start += length;
    }

    for (int i = 0; i < start; ++i)
    {
        ASSERT_EQ (pairOutLeft[(size_t) i], aloneOutLeft[(size_t) i]) << i;
        ASSERT_EQ (pairOutRight[(size_t) i], aloneOutRight[(size_t) i]) << i;
        ASSERT_EQ (pairAmount[(size_t) i], aloneAmount[(size_t) i]) << i;
    }
    EXPECT_NE (pairOutLeft[100], pairOutRight[100]);
}

// The voice worked one sample at a time the plain way: every tick that falls inside a sample
// stores the input interpolated to its instant and hands out the bucket written 512 ticks before.
// The lanes must give its samples to the bit at rates where a sample takes up to two ticks, more,
// and where a run of samples hands out buckets it wrote itself; and with the centre pushed far
// up, so the delay glides long and the filters' corner leaves its clamp and moves.
TEST (ChorusVoice, TheLanesGiveTheSamplesOfATickByTickLine)
{
    struct Case
    {
        double sampleRate;
        float amount;
        float startCentre = 0.6f;
    };
    for (const Case& c : { Case { 8000.0, 0.6f }, Case { 22050.0, 0.0f }, Case { 48000.0, 0.45f }, Case { 96000.0, 1.0f },
                           Case { 48000.0, 0.45f, 3.0f }, Case { 96000.0, 0.0f, 3.0f } })
    {
        ChorusVoice first, second;
        second.startPhase = 0.25f;
        second.seed = 0x85EBCA6Bu;
        first.prepare (c.sampleRate);
        second.prepare (c.sampleRate);
        first.targetAmount = second.targetAmount = c.amount;
        first.reset();
        second.reset();
        first.centre = second.centre = c.startCentre;

        const int n = (int) (1.5 * c.sampleRate);
        auto noise = makeNoise (n, 0.8f, 99u);
        std::vector<float> shaped ((size_t) n);
        ChorusVoice::shapeInput (noise.data(), shaped.data(), n);

        std::vector<float> out[2] = { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
        std::vector<float> amount ((size_t) n);
        const int lengths[] = { 512, 64, 1, 300, 129, 37 };
        for (int start = 0, b = 0; start < n; ++b)
        {
            const int length = std::min (lengths[b % 6], n - start);
            ChorusVoice::processShapedPair (first, second, shaped.data() + start, out[0].data() + start,
                                            out[1].data() + start, amount.data() + start, length);
            start += length;
        }

        for (int v = 0; v < 2; ++v)
        {
            ChorusVoice line;
            line.startPhase = v == 0 ? 0.0f : 0.25f;
            line.seed = v == 0 ? 0x9E3779B9u : 0x85EBCA6Bu;
            line.prepare (c.sampleRate);
            line.targetAmount = c.amount;
            line.reset();

            const float rise = line.riseCoeff, fall = line.fallCoeff, smooth = line.centreCoeff;
            float lfo = line.startPhase, centre = c.startCentre, depth = 0.1225f, position = 0.6f;
            int tangentsSeen = 0;
            float lastTangent = -1.0f;
            ChorusVoice::SvfSection sections[4] = { line.antiAlias1, line.antiAlias2, line.reconstruct1, line.reconstruct2 };
            ChorusVoice::FirstOrderHighPass dc1 = line.dcBlock1, dc2 = line.dcBlock2;
            std::vector<float> buckets (512, 0.0f);
            int index = 0, countdown = 0;
            double phase = 0.0;
            float previous = 0.0f, heldOutput = 0.0f;
            std::uint32_t noiseState = line.seed;
            const float span = (float) std::log (133.333328), ln10Over20 = (float) (std::log (10.0) / 20.0);

            for (int i = 0; i < n; ++i)
            {
                const float tri = lfo < 0.5f ? 4.0f * lfo - 1.0f : 3.0f - 4.0f * lfo;
                lfo += 1.0f / (float) c.sampleRate;
                if (lfo >= 1.0f)
                    lfo -= 1.0f;
                centre += (0.6f - centre) * smooth;
                depth += (0.1225f - depth) * smooth;
                const float control = std::clamp (centre * 1.24f - 0.12f + depth * 0.5f * tri, 0.0f, 1.0f);
                const float target = 1.0f - control;
                const float glide = target > position ? rise : fall / ((1.0f - position) * 3.0f + 1.0f);
                position += (target - position) * std::min (glide, 1.0f);
                const float l = 1.0f - position;

                const double clockHz = 512.0 / (double) (0.0006f * std::exp (l * span));
                const double step = clockHz / c.sampleRate;
                if (--countdown <= 0)
                {
                    countdown = 8;
                    const double corner = std::min (std::clamp (0.45 * clockHz, 10.0, 7500.0), 0.48 * c.sampleRate);
                    const float g = (float) std::tan (3.1415926535897932384626 * corner / c.sampleRate);
                    tangentsSeen += g != lastTangent ? 1 : 0;
                    lastTangent = g;
                    for (auto& s : sections)
                    {
                        s.a1 = 1.0f / (1.0f + g * (g + s.k));
                        s.a2 = g * s.a1;
                        s.a3 = g * s.a2;
                    }
                }

                const float input = sections[1].process (sections[0].process (shaped[(size_t) i]));
                for (double edge = 1.0; phase + step >= edge; edge += 1.0)
                {
                    heldOutput = buckets[(size_t) index];
                    buckets[(size_t) index] = previous + (input - previous) * (float) ((edge - phase) / step);
                    index = (index + 1) % 512;
                }
                phase += step;
                phase -= std::floor (phase);
                previous = input;

                noiseState ^= noiseState << 13;
                noiseState ^= noiseState >> 17;
                noiseState ^= noiseState << 5;
                const float noise = (float) (std::int32_t) noiseState * 4.656612873077393e-10f
                                    * std::exp ((24.0f * l - 80.0f) * ln10Over20);
                float w = sections[3].process (sections[2].process (heldOutput + noise));
                w += 0.8f * l;
                w = dc2.process (dc1.process (w) * 0.66f);
                ASSERT_EQ (out[v][(size_t) i], w) << c.sampleRate << " Hz, voice " << v << " at " << i;
            }
            if (c.startCentre != 0.6f)
            {
                EXPECT_GT (tangentsSeen, 20) << c.sampleRate << " Hz, voice " << v; // the corner moved
            }
        }
    }
}

// Both voices' input saturation, four at a time with a tail, gives the scalar tanh's floats at
// every size: through zero, the smallest values, the clip, both signs and NaN.
TEST (ChorusVoice, ShapedInputIsTheScalarSaturation)
{
    std::vector<float> x { 0.0f, -0.0f, 1.0e-7f, -1.0e-7f, 0x1p-13f * 0.7f, -0x1p-13f * 0.7f, 0.3f, -0.7f, 6.3f, -6.3f,
                           6.31f, 40.0f, -1.0e30f, std::numeric_limits<float>::quiet_NaN() };
    const auto noise = makeNoise (1001, 8.0f, 7u);
    x.insert (x.end(), noise.begin(), noise.end());

    for (int n : { 1, 3, 4, 5, 8, 11, (int) x.size() })
    {
        std::vector<float> shaped ((size_t) n);
        ChorusVoice::shapeInput (x.data(), shaped.data(), n);
        for (int i = 0; i < n; ++i)
        {
            const float expected = accurateTanh (x[(size_t) i] / 0.7f) * 0.7f;
            if (std::isnan (expected))
                EXPECT_TRUE (std::isnan (shaped[(size_t) i])) << n << ", " << i;
            else
                ASSERT_EQ (shaped[(size_t) i], expected) << n << ", " << x[(size_t) i];
        }
    }
}

TEST (SlapEcho, TimeFeedbackAndWetFollowTheAmount)
{
    struct Case
    {
        float amount, seconds, feedback, wet;
    };
    const Case cases[] = { { 0.0f, 0.1f, 0.08f, 0.0f },
                           { 0.25f, 0.125f, 0.08f + 0.34f * std::pow (0.25f, 1.3f), 0.2f },
                           { 0.5f, 0.15f, 0.218f, 0.283f },
                           { 1.0f, 0.35f, 0.42f, 0.4f } };

    for (const auto& c : cases)
    {
        SlapEcho echo;
        echo.prepare (rate);
        echo.amount.rest (c.amount);
        float in = 0.0f, out = 0.0f;
        echo.process (&in, &out, 1);
        EXPECT_NEAR (echo.targetDelaySamples, c.seconds * (float) rate, 0.01f) << c.amount;
        EXPECT_NEAR (echo.feedback, c.feedback, 0.0006f) << c.amount;
        EXPECT_NEAR (echo.wet, c.wet, 0.0006f) << c.amount;
    }
}

TEST (SlapEcho, AnImpulseRepeatsAfterTheEchoTimeAndNeverWritesAboveTheLimit)
{
    SlapEcho echo;
    echo.prepare (rate);
    echo.amount.rest (0.5f);
    echo.delaySamples = 7200.0f; // already settled on 150 ms

    const int n = 48000;
    std::vector<float> in ((size_t) n, 0.0f), out ((size_t) n);
    in[0] = 50.0f;
    echo.process (in.data(), out.data(), n);

    for (float v : echo.buffer)
        EXPECT_LE (std::abs (v), 0.8f);

    int loudest = 0;
    for (int i = 1; i < 9000; ++i)
        if (std::abs (out[(size_t) i]) > std::abs (out[(size_t) loudest]))
            loudest = i;
    EXPECT_NEAR (loudest, 7200, 8);
}

// The echo over the whole input in calls of 256 samples, as the chain makes them.
static std::vector<float> echoInCallsOf256 (SlapEcho& echo, const std::vector<float>& input)
{
    std::vector<float> out (input.size());
    for (size_t start = 0; start < input.size(); start += 256)
        echo.process (input.data() + start, out.data() + start, (int) std::min<size_t> (256, input.size() - start));
    return out;
}

// An echo prepared at the rate with its amount resting at the value; one silent sample has
// given it the amount's time, feedback and wet level.
static SlapEcho echoAtRest (double r, float amount)
{
    SlapEcho echo;
    echo.prepare (r);
    echo.amount.rest (amount);
    float silence = 0.0f, ignored = 0.0f;
    echo.process (&silence, &ignored, 1);
    return echo;
}

// Just above a whole number of samples, writeIndex - delay + size rounds to size in single
// precision; the read has to stay inside the line (checked by the address sanitizer build).
// Long calls read a run of repeats before writing it back; sample-long calls cannot. Both must
// give the same samples, at a normal rate and at one so low that the shortest echo is shorter
// than a run.
TEST (SlapEcho, LongAndSampleLongCallsGiveTheSameSamples)
{
    for (double r : { rate, 400.0 })
    {
        SlapEcho whole, single;
        whole.prepare (r);
        single.prepare (r);
        whole.amount.setTarget (0.8f);
        single.amount.setTarget (0.8f);

        const auto noise = makeNoise (20000, 0.9f);
        const auto wholeOut = echoInCallsOf256 (whole, noise);
        std::vector<float> singleOut (noise.size());
        for (size_t i = 0; i < noise.size(); ++i)
            single.process (noise.data() + i, singleOut.data() + i, 1);

        for (size_t i = 0; i < noise.size(); ++i)
            ASSERT_EQ (wholeOut[i], singleOut[i]) << r << " " << i;
        EXPECT_GT (*std::max_element (wholeOut.begin(), wholeOut.end()), 0.01f) << r;
    }
}

// The echo worked one sample at a time from a copy of its line, filters and delay taken before
// the run: the reference the run paths must give to the bit. With `glides` the delay first steps
// toward its target each sample.
void expectTheEchoWorkedSampleBySample (const SlapEcho& before, const std::vector<float>& noise, const std::vector<float>& out,
                                        bool glides, double r)
{
    std::vector<float> line = before.buffer;
    const auto size = (std::int64_t) line.size();
    std::int64_t w = before.writeIndex;
    Biquad highPass = before.highPass, lowPass = before.lowPass;
    float delay = before.delaySamples;
    for (size_t n = 0; n < noise.size(); ++n)
    {
        if (glides)
            delay += (before.targetDelaySamples - delay) * before.delayCoeff;
        double p = (double) w - (double) delay;
        if (p < 0.0)
            p += (double) size;
        const auto i = (std::int64_t) p;
        const float f = (float) (p - (double) i);
        const float a = line[(size_t) i];
        const float y = a + (line[(size_t) ((i + 1) % size)] - a) * f;
        const float z = lowPass.process (highPass.process (y));
        ASSERT_EQ (out[n], z * before.wet) << r << " " << n;
        line[(size_t) w] = accurateTanh ((z * before.feedback + noise[n]) * 1.25f) * 0.8f;
        w = (w + 1) % size;
    }
}

// A settled echo reads its runs in straight stretches; a plain transcription of the echo, one
// sample at a time with its own copy of the line and filters, must give the same samples to the
// bit, also where the reads and writes wrap round the line's end.
TEST (SlapEcho, SettledRunsGiveTheSamplesOfTheEchoWorkedSampleBySample)
{
    for (double r : { rate, 44100.0 })
    {
        SlapEcho echo = echoAtRest (r, 0.6f);
        echo.delaySamples = echo.targetDelaySamples; // skip the glide

        const SlapEcho before = echo;
        ASSERT_NE (before.delaySamples, std::floor (before.delaySamples)) << "a whole delay would not exercise the blend";

        const auto noise = makeNoise (3 * (int) before.buffer.size(), 0.9f);
        const auto out = echoInCallsOf256 (echo, noise);

        expectTheEchoWorkedSampleBySample (before, noise, out, false, r);
    }
}

// While the echo's time glides with its amount at rest, a run reads the line in one pass where
// its reads all lie on one side of the line's start; a plain transcription, one sample at a time
// with its own copy of the line, filters and glide, must give the same samples to the bit, also
// where the reads wrap round the line's start and where a run's reads straddle it.
TEST (SlapEcho, GlidingRunsGiveTheSamplesOfTheEchoWorkedSampleBySample)
{
    for (double r : { rate, 44100.0 })
    {
        SlapEcho echo = echoAtRest (r, 0.9f); // the delay glides toward the amount's time

        const SlapEcho before = echo;
        const auto noise = makeNoise (3 * (int) before.buffer.size(), 0.9f);
        const auto out = echoInCallsOf256 (echo, noise);
        ASSERT_LT (echo.delaySamples, echo.targetDelaySamples) << "still gliding at the end";

        expectTheEchoWorkedSampleBySample (before, noise, out, true, r);
    }
}

TEST (SlapEcho, ReadJustAboveAWholeDelayStaysInsideTheLine)
{
    SlapEcho echo;
    echo.prepare (rate);
    const auto size = (std::int64_t) echo.buffer.size();
    for (std::int64_t k = 0; k < size; ++k)
        echo.buffer[(size_t) k] = 1.0f + (float) k;

    const float delay = 7200.000488f;
    ASSERT_GT (delay, 7200.0f);
    echo.writeIndex = 7200;

    // Between the line's last sample and its first, almost all the way to the first.
    const float value = echo.readDelayed (delay);
    EXPECT_GE (value, 1.0f);
    EXPECT_LE (value, (float) size);
    EXPECT_NEAR (value, (float) size + (1.0f - (float) size) * 0.999512f, 0.5f);

    // The same position reached through process.
    echo.amount.rest (0.5f);
    echo.lastAmount = 0.5f;
    echo.delaySamples = echo.targetDelaySamples = delay;
    float in = 0.0f, out = 0.0f;
    echo.process (&in, &out, 1);
    EXPECT_TRUE (std::isfinite (out));
}

// The saturators' tanh against the double-precision library tanh rounded to float: never more
// than one unit in the last place apart, over both signs, from denormal-small to the clip.
TEST (AccurateTanh, WithinOneUnitInTheLastPlaceOfTheTrueValue)
{
    const auto orderedBits = [] (float f)
    {
        std::int32_t i;
        std::memcpy (&i, &f, sizeof i);
        return i < 0 ? (std::int64_t) INT32_MIN - i : (std::int64_t) i;
    };

    std::uint32_t lowest, highest;
    const float from = 1.0e-30f, to = 12.0f;
    std::memcpy (&lowest, &from, sizeof lowest);
    std::memcpy (&highest, &to, sizeof highest);

    std::int64_t worst = 0;
    for (std::uint32_t bits = lowest; bits < highest; bits += 97)
    {
        float x;
        std::memcpy (&x, &bits, sizeof x);
        for (float v : { x, -x })
        {
            const float expected = (float) std::tanh ((double) v);
            const std::int64_t apart = std::abs (orderedBits (accurateTanh (v)) - orderedBits (expected));
            worst = std::max (worst, apart);
            ASSERT_LE (apart, 1) << v;
        }
    }
    EXPECT_EQ (accurateTanh (0.0f), 0.0f);
    EXPECT_EQ (accurateTanh (40.0f), 1.0f);
    EXPECT_EQ (accurateTanh (-40.0f), -1.0f);
    EXPECT_TRUE (std::isnan (accurateTanh (std::numeric_limits<float>::quiet_NaN())));
}

// The saturators' block form gives the scalar form's float for every value, odd counts included.
TEST (AccurateTanh, BlockFormGivesTheScalarResults)
{
    std::vector<float> x { 0.0f, -0.0f, 1.0e-6f, -1.0e-6f, 0x1p-13f, -0x1p-13f, 0.3f, -0.7f, 2.5f, -8.999f,
                           9.0f, -9.0f, 40.0f, -1.0e30f, std::numeric_limits<float>::quiet_NaN() };
    const auto noise = makeNoise (1001, 12.0f);
    x.insert (x.end(), noise.begin(), noise.end());

    std::vector<float> out (x.size());
    accurateTanhs (x.data(), out.data(), (int) x.size());
    for (size_t i = 0; i < x.size(); ++i)
    {
        const float expected = accurateTanh (x[i]);
        if (std::isnan (expected))
            EXPECT_TRUE (std::isnan (out[i])) << i;
        else
            ASSERT_EQ (out[i], expected) << x[i];
    }
}
