/*
 * Runs the effects on impulses, ramps, noise and silence and checks the samples that come out.
 * Timing is read from where an impulse returns; state handling is checked by comparing two
 * instances that must agree to the last bit. The block routines for sines, tangents, powers of
 * two, reverb and pitch shifting are held against plain references. Most effects come from the
 * factory by number and are fed through the shared run helper, which must follow a prepare. Random
 * input is seeded, so a failure repeats.
 */
#include "shared/effects/CrusherFx.h"
#include "shared/effects/DelayFx.h"
#include "shared/effects/EffectFactory.h"
#include "shared/effects/EffectMath.h"
#include "shared/effects/EffectSpec.h"
#include "shared/effects/PitchShiftLine.h"
#include "shared/effects/RoomReverb.h"
#include "shared/effects/StutterFx.h"
#include "shared/testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

using namespace brnx;

namespace
{
constexpr float mid = 0.5f;

// Sets the rate and the tempo alone; position and play state keep the defaults of TransportInfo.
TransportInfo transportAt (double sampleRate, double bpm)
{
    TransportInfo t;
    t.sampleRate = sampleRate;
    t.bpm = bpm;
    return t;
}

struct Stereo
{
    explicit Stereo (size_t n) : left (n, 0.0f), right (n, 0.0f) {}
    std::vector<float> left, right;
};

// Runs the effect over [from, to) in calls of `chunk` samples, as the engine does.
void run (Effect& fx, Stereo& s, const float* values, int variant, const TransportInfo& transport,
          size_t from = 0, size_t to = 0, int chunk = 32)
{
    // A zero end stands for the whole signal, so a caller that only wants another chunk size
    // passes 0, 0 for the range.
    if (to == 0)
        to = s.left.size();
    // The raw knobs stay at the middle whatever the values are. An effect that reads them directly
    // sees that: the tremolo in time gets (int) (0.5 * 5) = 2, a 1/8 triplet.
    const float knobs[4] = { mid, mid, mid, mid };
    for (size_t o = from; o < to; o += (size_t) chunk)
    {
        // The last call is shorter when the range is no multiple of the chunk: 130000 samples in
        // 32s end with a call of 16.
        const int n = (int) std::min ((size_t) chunk, to - o);
        fx.process (s.left.data() + o, s.right.data() + o, n, values, knobs, variant, transport);
    }
}

// The single 1 sits at index 0, so the index at which it returns is the delay in samples.
Stereo impulse (size_t n)
{
    Stereo s (n);
    s.left[0] = s.right[0] = 1.0f;
    return s;
}

// The same length and seed give the same signal again, which lets two renders be compared. The
// channels take their draws in turn, so left and right differ.
Stereo noise (size_t n, int seed)
{
    Stereo s (n);
    juce::Random r (seed);
    for (size_t i = 0; i < n; ++i)
    {
        s.left[i] = r.nextFloat() * 2.0f - 1.0f;
        s.right[i] = r.nextFloat() * 2.0f - 1.0f;
    }
    return s;
}

// Looks for anything that is not exactly zero, without a threshold. If there is nothing, it
// returns the length, which then shows in the failure message as an index past the signal.
size_t firstNonZeroAfter (const std::vector<float>& x, size_t start)
{
    for (size_t i = start; i < x.size(); ++i)
        if (x[i] != 0.0f)
            return i;
    return x.size();
}

float energy (const std::vector<float>& x, size_t from, size_t to)
{
    float sum = 0.0f;
    for (size_t i = from; i < to; ++i)
        sum += x[i] * x[i];
    return sum;
}

// Translates four centred knobs into the units the effect expects, so that a test over many types
// needs no table of its own.
void midValues (int type, float* values)
{
    for (int k = 0; k < 4; ++k)
        values[k] = mapKnobValue (type, k, mid);
}
} // namespace

// At 120 bpm and 48000 Hz a beat is 24000 samples. Effects that let the dry impulse through are
// searched from index 1; the tape has no dry part and is searched from 0.
TEST (EffectProcess, EchoPositionsAt48kAnd120Bpm)
{
    const auto t = transportAt (48000.0, 120.0);

    {
        auto fx = makeEffect (5);
        fx->prepare (48000.0);
        auto s = impulse (30000);
        const float values[4] = { 0.5f, 8000.0f, 0.5f, 0.0f };
        run (*fx, s, values, 4, t);
        EXPECT_EQ (firstNonZeroAfter (s.left, 1), 24000u) << "delay 1/4";
        EXPECT_EQ (firstNonZeroAfter (s.right, 1), 24000u) << "delay 1/4 right";
    }
    {
        auto fx = makeEffect (12);
        fx->prepare (48000.0);
        auto s = impulse (2000);
        // 60 Hz has a period of 48000 / 60 = 800 samples, which is the comb's delay.
        const float values[4] = { 60.0f, 0.5f, 0.5f, 0.0f };
        run (*fx, s, values, 0, t);
        EXPECT_EQ (firstNonZeroAfter (s.left, 1), 800u) << "comb at 60 Hz";
    }
    {
        auto fx = makeEffect (11);
        fx->prepare (48000.0);
        auto s = impulse (1000);
        // With wow and flutter at zero only the fixed 6 ms remain: 6 * 48 = 288 samples, the same
        // on both sides.
        const float values[4] = { 0.0f, 0.0f, 0.0f, 14000.0f };
        run (*fx, s, values, 0, t);
        EXPECT_EQ (firstNonZeroAfter (s.left, 0), 288u) << "tape left";
        EXPECT_EQ (firstNonZeroAfter (s.right, 0), 288u) << "tape right";
    }
    {
        // The reversed impulse comes back at the end of the first chunk, under the second head.
        auto fx = makeEffect (14);
        fx->prepare (48000.0);
        auto s = impulse (30000);
        // An impulse on the first sample of a reversed chunk comes out on its last, hence the - 1.
        // The last value is the spread, which makes the right chunk 8 % longer: 24000 * 1.08 =
        // 25920.
        const float values[4] = { 0.5f, 0.0f, 9000.0f, 1.0f };
        run (*fx, s, values, 1, t);
        EXPECT_EQ (firstNonZeroAfter (s.left, 1), 24000u - 1) << "reverse left chunk";
        EXPECT_EQ (firstNonZeroAfter (s.right, 1), 25920u - 1) << "reverse right chunk with spread";
    }
}

// Both inputs get the impulse, yet the first echo must be on the left alone and the second on the
// right alone, one beat later.
TEST (EffectProcess, PingPongEchoesLeftThenRight)
{
    auto fx = makeEffect (5);
    fx->prepare (48000.0);
    auto s = impulse (50000);
    const float values[4] = { 0.5f, 8000.0f, 0.5f, 0.0f };
    run (*fx, s, values, 11, transportAt (48000.0, 120.0));

    EXPECT_GT (energy (s.left, 24000, 24100), 1e-3f);
    EXPECT_EQ (firstNonZeroAfter (s.right, 1), 48000u);
    const float rightSecond = energy (s.right, 48000, 48100);
    EXPECT_GT (rightSecond, 1e-4f);
    // The limit is relative to the right echo, so it tests the separation of the channels and not
    // the level of the feedback.
    EXPECT_LT (energy (s.left, 48000, 48100), rightSecond * 1e-6f);
}

TEST (EffectProcess, DelayIsLimitedToItsLine)
{
    // A 1/2 note at 30 bpm would be 192000 samples; the line holds 2.6 s.
    auto fx = makeEffect (5);
    fx->prepare (48000.0);
    auto s = impulse (130000);
    const float values[4] = { 0.5f, 8000.0f, 0.5f, 0.0f };
    run (*fx, s, values, 6, transportAt (48000.0, 30.0));
    // 48000 * 2.6 = 124800 samples, the furthest the delay can reach.
    EXPECT_EQ (firstNonZeroAfter (s.left, 1), (size_t) (int) (48000 * 2.6));

    // With spread the right delay is 3 % longer, but never past the line's end.
    auto spread = makeEffect (5);
    spread->prepare (48000.0);
    // Long enough to catch a missing limit: 3 % on top of 124800 would put the echo at 128544,
    // still inside the 130000 samples.
    auto t = impulse (130000);
    const float spreadValues[4] = { 0.5f, 8000.0f, 0.5f, 1.0f };
    run (*spread, t, spreadValues, 6, transportAt (48000.0, 30.0));
    EXPECT_EQ (firstNonZeroAfter (t.right, 1), (size_t) (int) (48000 * 2.6));

    auto normal = makeEffect (5);
    normal->prepare (48000.0);
    auto u = impulse (30000);
    run (*normal, u, spreadValues, 4, transportAt (48000.0, 120.0));
    EXPECT_EQ (firstNonZeroAfter (u.right, 1), 24720u); // 24000 * 1.03
}

// Measures the slice from the audio itself. The input counts upwards by one per sample, so input
// minus output at one place is the distance in samples the stutter reached back.
TEST (EffectProcess, StutterSliceLengths)
{
    struct Case
    {
        const char* name;
        int variant;
        double bpm;
        int slice;
    };
    // An eighth of a beat at 120 bpm is 24000 / 8 = 3000 samples; at 300 bpm the beat is 9600 and
    // the slice 1200. 500 bpm must give that same 1200.
    const Case cases[] = {
        { "1 beat at 120", 3, 120.0, 24000 },
        { "1/8 beat at 120", 0, 120.0, 3000 },
        { "1/8 beat at 300", 0, 300.0, 1200 },
        { "tempo above 300 clamps", 0, 500.0, 1200 },
    };
    for (const auto& c : cases)
    {
        StutterFx fx;
        fx.prepare (48000.0);
        // Three whole slices of history come first, so the switch to the certain draw falls
        // exactly on a slice boundary. The ramp then ends at 96000 at most, and floats hold whole
        // numbers of that size exactly.
        const size_t start = (size_t) c.slice * 3;
        Stereo s (start + (size_t) c.slice);
        for (size_t i = 0; i < s.left.size(); ++i)
            s.left[i] = s.right[i] = (float) (i + 1); // a ramp shows how far back a sample came from

        const auto t = transportAt (48000.0, c.bpm);
        // The generator's floats lie in 0 .. 1 without the 1, so a chance of 0 never wins a draw
        // and a chance of 1 always does. The reverse chance stays 0 to keep the copy running
        // forwards.
        const float never[4] = { 0.0f, 1.0f, 1.0f, 0.0f };
        const float always[4] = { 1.0f, 1.0f, 1.0f, 0.0f };
        run (fx, s, never, c.variant, t, 0, start);
        // The effect overwrites its input, so the dry ramp is kept for the comparison.
        const auto input = s;
        run (fx, s, always, c.variant, t, start, s.left.size());

        // Inside the slice (past the fade) the output is the input one slice earlier.
        const size_t probe = start + (size_t) c.slice / 2;
        EXPECT_EQ (input.left[probe] - s.left[probe], (float) c.slice) << c.name;
        EXPECT_EQ (s.left[start], input.left[start]) << c.name << ": first sample of a slice passes dry";
    }
}

// The bias moves the working point of the drive's curve, and it must not leave a constant offset
// behind on silent input. The sum has to be exactly zero, so even a small residue fails.
TEST (EffectProcess, SilenceStaysSilent)
{
    struct Case
    {
        const char* name;
        int type;
        float values[4];
    };
    const Case cases[] = {
        { "drive soft with bias", 0, { 30.0f, 9000.0f, 0.35f, 0.0f } },
        { "drive hard with bias", 0, { 30.0f, 1200.0f, 0.35f, 1.0f } },
        { "drive half clip", 0, { 6.0f, 4000.0f, 0.2f, 0.5f } },
        { "fold without bias", 13, { 8.0f, 0.0f, 1.0f, 12000.0f } },
        { "shimmer cleared", 15, { 0.98f, 0.65f, 0.6f, 0.1f } },
    };
    for (const auto& c : cases)
    {
        auto fx = makeEffect (c.type);
        fx->prepare (48000.0);
        Stereo s (4096);
        run (*fx, s, c.values, 0, transportAt (48000.0, 120.0));
        EXPECT_EQ (energy (s.left, 0, s.left.size()) + energy (s.right, 0, s.right.size()), 0.0f) << c.name;
    }
}

// Twelve bits mean 2048 steps per unit and a hold of 4 keeps each taken sample for four outputs.
// The first input, 0.01, becomes 20.48 steps and is rounded to 20 / 2048.
TEST (EffectProcess, CrusherHoldsAndQuantises)
{
    CrusherFx fx;
    fx.prepare (48000.0);
    Stereo s (12);
    for (size_t i = 0; i < s.left.size(); ++i)
        s.left[i] = s.right[i] = 0.01f * (float) (i + 1);
    const auto input = s;
    const float values[4] = { 12.0f, 4.0f, 1.0f, 0.0f };
    run (fx, s, values, 0, transportAt (48000.0, 120.0));

    // Works out the expected value from the untouched input, with the same rounding to a whole
    // step.
    auto held = [&] (size_t i) { return std::round (2048.0f * input.left[i]) / 2048.0f; };
    // The hold phase starts full, so the very first sample is taken; then every fourth.
    const size_t source[12] = { 0, 0, 0, 3, 3, 3, 3, 7, 7, 7, 7, 11 };
    for (size_t i = 0; i < 12; ++i)
        EXPECT_EQ (s.left[i], held (source[i])) << "sample " << i;

    CrusherFx coarse;
    coarse.prepare (48000.0);
    auto n = noise (256, 7);
    // Four bits give 8 steps per unit, and a hold of 1 takes each sample anew, so v * 8 must be a
    // whole number throughout the noise.
    const float fourBits[4] = { 4.0f, 1.0f, 1.0f, 0.0f };
    run (coarse, n, fourBits, 0, transportAt (48000.0, 120.0));
    for (float v : n.left)
        EXPECT_EQ (v * 8.0f, std::round (v * 8.0f));
}

// A second prepare has to drop what the first left behind: buffer contents and sizes, phases and
// filter states. The reused effect is therefore played at 48000 Hz, prepared for 44100 Hz and
// compared exactly with one that knows nothing else.
TEST (EffectProcess, PreparingAgainSoundsLikeANewEffect)
{
    for (int type = 0; type < numEffectTypes; ++type)
    {
        float values[4];
        midValues (type, values);
        // The last variant of each type stands for the others here.
        const int variant = getEffectSpec (type).variantCount - 1;
        const auto t48 = transportAt (48000.0, 120.0);
        const auto t44 = transportAt (44100.0, 120.0);

        auto reused = makeEffect (type);
        reused->prepare (48000.0);
        // The stutter's generator runs on through prepares by design, so it only gets the
        // re-prepare without sound in between.
        if (type != 10)
        {
            auto warmUp = noise (4000, 3);
            run (*reused, warmUp, values, variant, t48);
        }
        reused->prepare (44100.0);

        auto fresh = makeEffect (type);
        fresh->prepare (44100.0);

        // Both effects work in place, so each needs its own copy of the same noise.
        auto a = noise (20000, 11);
        auto b = a;
        run (*reused, a, values, variant, t44);
        run (*fresh, b, values, variant, t44);
        EXPECT_EQ (a.left, b.left) << "type " << type;
        EXPECT_EQ (a.right, b.right) << "type " << type;
    }
}

// One instance is called with 32 samples at a time and the other with 7. Any state that is
// dropped, or rounded differently, at the end of a call makes the two drift apart.
TEST (EffectProcess, PhaserGivesTheSameSamplesWhereverItsCallsEnd)
{
    // Its feedback carries what the last sample came through from one call to the next.
    float values[4];
    midValues (7, values);
    values[2] = 0.8f; // the most feedback
    for (int variant = 0; variant < 3; ++variant)
    {
        auto whole = makeEffect (7), pieces = makeEffect (7);
        whole->prepare (48000.0);
        pieces->prepare (48000.0);
        auto a = noise (20000, 13);
        auto b = a;
        run (*whole, a, values, variant, transportAt (48000.0, 120.0));
        run (*pieces, b, values, variant, transportAt (48000.0, 120.0), 0, 0, 7);
        EXPECT_EQ (a.left, b.left) << "variant " << variant;
        EXPECT_EQ (a.right, b.right) << "variant " << variant;
    }
}

// The first instance plays at 90 bpm, where a beat is 32000 samples, and is then reset and moved
// to 137 bpm, about 21022 samples. From there it must equal an instance that has only met the
// second tempo.
TEST (EffectProcess, ReverseAfterATempoChangeSoundsAsIfStartedThere)
{
    // The chunk length follows the tempo; whatever windows were taken at the old one must not
    // colour the new one.
    float values[4];
    midValues (14, values);
    for (int variant = 0; variant < 3; ++variant)
    {
        auto changed = makeEffect (14);
        changed->prepare (48000.0);
        auto warmUp = noise (60000, 5);
        run (*changed, warmUp, values, variant, transportAt (48000.0, 90.0));
        changed->reset();

        auto fresh = makeEffect (14);
        fresh->prepare (48000.0);

        auto a = noise (60000, 9);
        auto b = a;
        run (*changed, a, values, variant, transportAt (48000.0, 137.0));
        run (*fresh, b, values, variant, transportAt (48000.0, 137.0));
        EXPECT_EQ (a.left, b.left) << "variant " << variant;
        EXPECT_EQ (a.right, b.right) << "variant " << variant;
    }
}

// Feeds the same noise to two lines that differ only in the window asked for. Equal output shows
// that both windows were brought to the same limit: 16 samples at the bottom, the length less 4 at
// the top.
TEST (EffectProcess, PitchShiftLineWindowLimits)
{
    auto compare = [] (float windowA, float windowB)
    {
        PitchShiftLine a, b;
        a.resize (48000.0, 90.0f);
        b.resize (48000.0, 90.0f);
        juce::Random r (5);
        for (int i = 0; i < 20000; ++i)
        {
            const float x = r.nextFloat() - 0.5f;
            // One differing sample settles it, so the comparison stops there.
            if (a.process (x, 2.0f, windowA) != b.process (x, 2.0f, windowB))
                return false;
        }
        return true;
    };
    PitchShiftLine probe;
    probe.resize (48000.0, 90.0f);
    // The buffer is one and a half times the 90 ms asked for, plus 8 samples: 6480 + 8 = 6488.
    EXPECT_EQ (probe.getLength(), (int) (48000 * 0.135) + 8);
    EXPECT_TRUE (compare (10.0f, 16.0f));
    EXPECT_TRUE (compare (1.0e6f, (float) (probe.getLength() - 4)));
    EXPECT_FALSE (compare (16.0f, 17.0f)); // the comparison itself can tell windows apart
}

// With ratio 1 the phase stands still, so neither head moves and the line is a plain delay. The
// total energy of 1 shows that the impulse comes out once and that the head without weight adds
// nothing.
TEST (EffectProcess, PitchShiftLineAtUnityRatioIsADelay)
{
    PitchShiftLine line;
    line.resize (48000.0, 90.0f);
    std::vector<float> out;
    for (int i = 0; i < 200; ++i)
        out.push_back (line.process (i == 0 ? 1.0f : 0.0f, 1.0f, 100.0f));
    // Phase 0: the head at half a window (delay 51) has full weight, the one at delay 1 none.
    EXPECT_FLOAT_EQ (out[51], 1.0f);
    EXPECT_EQ (energy (out, 0, out.size()), 1.0f);
}

// A variant outside the range has to sound like the nearest valid one. Two new instances get the
// same noise, one with the wild number and one with the variant it should fall back to.
TEST (EffectProcess, OutOfRangeVariantsClamp)
{
    struct Case
    {
        const char* name;
        int type, variant, sameAs;
    };
    const Case cases[] = {
        { "phaser 5 is 8 stages", 7, 5, 2 },
        { "phaser -1 is 4 stages", 7, -1, 0 },
        { "pitch 9 is fifth down", 9, 9, 3 },
        { "stutter 7 is 1 beat", 10, 7, 3 },
    };
    for (const auto& c : cases)
    {
        float values[4];
        midValues (c.type, values);
        auto a = makeEffect (c.type);
        auto b = makeEffect (c.type);
        a->prepare (48000.0);
        b->prepare (48000.0);
        auto x = noise (8000, 2);
        auto y = x;
        run (*a, x, values, c.variant, transportAt (48000.0, 120.0));
        run (*b, y, values, c.sameAs, transportAt (48000.0, 120.0));
        EXPECT_EQ (x.left, y.left) << c.name;
    }
}

// Types below 0 and above 15 must still give a working effect. The output is compared with that of
// type 6, using the reverb's values for each type so that only the effect can differ.
TEST (EffectProcess, FactoryFallsBackToReverb)
{
    auto reverbOutput = [] (int type)
    {
        auto fx = makeEffect (type);
        fx->prepare (48000.0);
        auto s = noise (2048, 9);
        float values[4];
        midValues (6, values);
        run (*fx, s, values, 0, transportAt (48000.0, 120.0));
        return s.left;
    };
    const auto reference = reverbOutput (6);
    EXPECT_EQ (reverbOutput (-1), reference);
    EXPECT_EQ (reverbOutput (16), reference);
    // Shows that the comparison can fail: a valid type other than the reverb gives different
    // samples.
    EXPECT_NE (reverbOutput (0), reference);
}

// Memory allocation can block the audio thread, so process and reset must do without it. The test
// goes through each type, its variants and call lengths from 1 to 32.
TEST (EffectProcess, ProcessNeverAllocates)
{
    std::vector<std::unique_ptr<Effect>> effects;
    for (int type = 0; type < numEffectTypes; ++type)
    {
        effects.push_back (makeEffect (type));
        effects.back()->prepare (48000.0);
    }
    Stereo s (32);
    auto t = transportAt (48000.0, 137.0);
    // A playing host takes the branches that follow its position, which a stopped one would skip.
    t.isPlaying = true;
    const float knobs[4] = { 0.9f, 0.1f, 0.5f, 1.0f };

    // Created after the effects and the signal buffers, so that the allocations of setting up do
    // not count.
    tolvane::testing::AllocationCounter counter;
    for (int type = 0; type < numEffectTypes; ++type)
    {
        float values[4];
        for (int k = 0; k < 4; ++k)
            values[k] = mapKnobValue (type, k, knobs[k]);
        for (int variant = 0; variant < getEffectSpec (type).variantCount; ++variant)
        {
            for (int n = 1; n <= 32; ++n)
            {
                // Fills the block again before each call, as the effect has overwritten it. The
                // pattern climbs from -0.9 to 0.9 in seven steps.
                for (int i = 0; i < n; ++i)
                    s.left[(size_t) i] = s.right[(size_t) i] = 0.3f * (float) ((i % 7) - 3);
                // At 137 bpm a beat is about 21022 samples, so n / 2000 beats move the position
                // some ten times faster than the audio. The calls thereby cross many slice and
                // cycle boundaries in little time.
                t.ppqPosition += n / 2000.0;
                effects[(size_t) type]->process (s.left.data(), s.right.data(), n, values, knobs, variant, t);
            }
            effects[(size_t) type]->reset();
        }
    }
    EXPECT_EQ (counter.count(), 0);
}

// 48000 samples at 1200 per slice give 40 slices, enough draws for two different stretches of the
// random sequence to show in the audio.
TEST (EffectProcess, StutterGeneratorIsSeededOnceAndRunsOnThroughResets)
{
    const float values[4] = { 0.5f, 0.8f, 0.5f, 0.3f };
    const auto t = transportAt (48000.0, 300.0); // slices of 1200 samples at variant 0
    auto render = [&] (StutterFx& fx)
    {
        auto s = noise (48000, 4);
        run (fx, s, values, 0, t);
        return s.left;
    };

    StutterFx a, b;
    a.prepare (48000.0);
    b.prepare (48000.0);
    const auto first = render (a);
    EXPECT_EQ (first, render (b)) << "every instance starts from the same sequence";

    // The reset clears the audio state of a but leaves its generator where the first render ended,
    // while fresh begins at the seed. The input is the same, so the difference comes from the
    // draws.
    a.reset();
    StutterFx fresh;
    fresh.prepare (48000.0);
    EXPECT_NE (render (a), render (fresh)) << "a reset does not reseed";
}

TEST (EffectProcess, ChannelRelations)
{
    const auto t = transportAt (48000.0, 120.0);
    {
        // Ring modulation with OFFSET 0.5 runs the right carrier inverted.
        auto fx = makeEffect (8);
        fx->prepare (48000.0);
        Stereo s (2000);
        std::fill (s.left.begin(), s.left.end(), 0.5f);
        std::fill (s.right.begin(), s.right.end(), 0.5f);
        // The offset counts in cycles: half a cycle turns the carrier's sign, and with a constant
        // input the right output is the left one negated.
        const float values[4] = { 440.0f, 1.0f, 0.0f, 0.5f };
        run (*fx, s, values, 0, t);
        for (size_t i = 0; i < s.left.size(); i += 37)
            EXPECT_NEAR (s.right[i], -s.left[i], 1e-5f) << i;
    }
    {
        // The tremolo with SPREAD 1 is quietest on the right where the left is loudest.
        auto fx = makeEffect (4);
        fx->prepare (48000.0);
        Stereo s (48000);
        std::fill (s.left.begin(), s.left.end(), 1.0f);
        std::fill (s.right.begin(), s.right.end(), 1.0f);
        // At 2 Hz a cycle is 24000 samples. Depth 0.8 lets the gain fall to 1 - 0.8 = 0.2, and
        // spread 1 shifts the right channel by half a cycle.
        const float values[4] = { 2.0f, 0.8f, 0.0f, 1.0f };
        run (*fx, s, values, 0, t);
        // The search covers one full cycle, so it is sure to meet the peak, where the right
        // channel is at its lowest.
        const auto loudest = (size_t) (std::max_element (s.left.begin(), s.left.begin() + 24000) - s.left.begin());
        EXPECT_NEAR (s.left[loudest], 1.0f, 1e-3f);
        EXPECT_NEAR (s.right[loudest], 0.2f, 1e-2f);
    }
    {
        // The chorus right after a reset gives 0.7 x until the delayed signal arrives.
        auto fx = makeEffect (3);
        fx->prepare (48000.0);
        auto s = noise (40, 6);
        const auto input = s;
        const float values[4] = { 1.0f, 0.2f, 0.05f, 0.65f };
        run (*fx, s, values, 0, t);
        for (size_t i = 0; i < 40; ++i)
            EXPECT_FLOAT_EQ (s.left[i], 0.7f * input.left[i]) << i;
    }
}

// Drives both reverbs with the same calls and compares the bits of their output. A mismatch is
// counted and not reported on the spot, so a failing rate gives one message instead of thousands.
TEST (EffectProcess, RoomReverbGivesJuceReverbsSamples)
{
    // Rates whose lines are all longer than a run and one whose shortest all-pass is shorter,
    // calls of one sample up to several runs, parameters (freeze too) changing mid-ramp, resets.
    for (const double rate : { 48000.0, 44100.0, 96000.0, 8000.0, 4000.0 })
    {
        juce::Reverb reference;
        RoomReverb room;
        reference.setSampleRate (rate);
        room.setSampleRate (rate);
        juce::Random r (11);
        int mismatches = 0;
        for (int call = 0; call < 1200; ++call)
        {
            // New parameters arrive every fifth call, sooner than the smoothing of the last ones
            // need be over, so ramps are cut short and redirected.
            if (call % 5 == 0)
            {
                juce::Reverb::Parameters p;
                p.roomSize = r.nextFloat();
                p.damping = r.nextFloat();
                p.width = r.nextFloat();
                p.wetLevel = r.nextFloat();
                p.dryLevel = r.nextFloat();
                // 85 is a multiple of 5, so freezing does occur: at calls 0, 85, 170 and so on,
                // each time until the next change five calls later.
                p.freezeMode = call % 85 == 0 ? 1.0f : 0.0f;
                reference.setParameters (p);
                room.setParameters (p);
            }
            if (call == 700)
            {
                reference.reset();
                room.reset();
            }
            // Most calls have 32 samples, one full run. Each seventh takes 1 to 120, which leaves
            // a partial run at the end or needs several.
            const int n = call % 7 == 0 ? 1 + r.nextInt (120) : 32;
            std::vector<float> l (n), rr (n);
            for (int i = 0; i < n; ++i)
            {
                l[(size_t) i] = r.nextFloat() - 0.5f;
                // The right input goes silent for 20 calls out of 40, so that one-sided input and
                // decaying tails are covered too.
                rr[(size_t) i] = call % 40 < 20 ? r.nextFloat() - 0.5f : 0.0f;
            }
            auto l2 = l, r2 = rr;
            reference.processStereo (l.data(), rr.data(), n);
            room.processStereo (l2.data(), r2.data(), n);
            // Comparing bytes is stricter than comparing values: 0.0 and -0.0 count as different.
            for (int i = 0; i < n; ++i)
                if (std::memcmp (&l[(size_t) i], &l2[(size_t) i], sizeof (float)) != 0
                    || std::memcmp (&rr[(size_t) i], &r2[(size_t) i], sizeof (float)) != 0)
                    ++mismatches;
        }
        EXPECT_EQ (mismatches, 0) << rate;
    }
}

TEST (EffectProcess, BlockSinesAreTheNearestFloatToTheSine)
{
    // Floats of -8 .. 8 (the effects' phases and windows stay within it) a fixed stride of bit
    // patterns apart, tiny ones included, checked against the double-precision library sine
    // rounded to float; an odd count so that the last single value is taken too.
    std::vector<float> sampled;
    // The bit patterns of positive floats, read as integers, rise with their values. Counting from
    // 0 up to the pattern of 8 therefore passes through each order of magnitude, with the same
    // density in each.
    const auto top = std::bit_cast<uint32_t> (8.0f);
    for (uint32_t bits = 0; bits < top; bits += 997)
    {
        const auto v = std::bit_cast<float> (bits);
        sampled.push_back (v);
        sampled.push_back (-v);
    }
    // Values were added in pairs, so the count is even here and dropping one makes it odd.
    if (sampled.size() % 2 == 0)
        sampled.pop_back();
    std::vector<float> out (sampled.size());
    dsp::sines (sampled.data(), out.data(), (int) sampled.size());
    size_t wrong = 0;
    for (size_t i = 0; i < sampled.size(); ++i)
        if (out[i] != (float) std::sin ((double) sampled[i]))
            ++wrong;
    EXPECT_EQ (wrong, 0u) << "of " << sampled.size();

    // The two ends must come out exactly. The float nearest to half of pi is off by so little that
    // its sine still rounds to 1.
    const float ends[2] = { 0.0f, 3.14159265f * 0.5f };
    float endSines[2];
    dsp::sines (ends, endSines, 2);
    EXPECT_EQ (endSines[0], 0.0f);
    EXPECT_EQ (endSines[1], 1.0f);
}

// Planning a run ahead must not change the sound. One line takes ratio and window with each
// sample, the other gets them once per run and is then asked for sample i of that plan.
TEST (EffectProcess, PitchShiftLinePlannedRunsMatchSampleBySample)
{
    struct Case
    {
        const char* name;
        float ratio, window;
        int run;
    };
    const Case cases[] = {
        { "octave up, full runs", 2.0f, 2400.0f, 32 },
        { "octave down, odd runs", 0.5f, 1200.0f, 7 },
        { "fifth, single samples", 1.4983f, 20.0f, 1 },
        { "unity, window beyond the line", 1.0f, 1.0e6f, 32 },
    };
    for (const auto& c : cases)
    {
        PitchShiftLine bySample, byRun;
        bySample.resize (48000.0, 90.0f);
        byRun.resize (48000.0, 90.0f);
        juce::Random r (21);
        int mismatches = 0;
        for (int done = 0; done < 20000; done += c.run)
        {
            // The plan comes before its samples, and the index passed to processPlanned starts
            // again at 0 with each run.
            byRun.planRun (c.run, c.ratio, c.window);
            for (int i = 0; i < c.run; ++i)
            {
                const float x = r.nextFloat() - 0.5f;
                if (bySample.process (x, c.ratio, c.window) != byRun.processPlanned (x, i))
                    ++mismatches;
            }
        }
        EXPECT_EQ (mismatches, 0) << c.name;
    }
}

TEST (EffectProcess, PitchShiftLineGivesTheSamplesOfItsPlainFormAcrossWraps)
{
    // The shifter as first written: the phase stepped in float, each head read with a modulo
    // wrap and weighed by the library sine of its float angle rounded to float. Long enough for
    // the write index to wrap round the buffer many times.
    struct Plain
    {
        std::vector<float> buffer;
        int writeIndex = 0;
        float phase = 0.0f;

        // Adding the length before the modulo keeps the position positive when the head lies
        // behind the start. With length 6488, write index 10 and delay 51.25 it is 6446.75: the
        // result is a quarter of sample 6446 and three quarters of 6447.
        float read (double delay) const
        {
            const int length = (int) buffer.size();
            double p = std::fmod ((double) writeIndex - delay + length, (double) length);
            const int i = (int) p;
            const float a = buffer[(size_t) i];
            const float b = buffer[(size_t) ((i + 1) % length)];
            return a + (b - a) * (float) (p - i);
        }

        float process (float x, float ratio, float w)
        {
            buffer[(size_t) writeIndex] = x;
            // The phase sets the delay of a head. Ratio 2 with a window of 2400 lowers it by 1 /
            // 2400 per sample, so the delay shrinks by one sample each time and the head reads at
            // double speed. Subtracting the floor brings a negative phase back to just below 1.
            const float t = phase + (1.0f - ratio) / w;
            phase = t - std::floor (t);
            // The second head runs half a cycle apart. Each is weighed by a half sine that reaches
            // zero where its delay jumps, and the other is then at full weight and covers the
            // jump.
            const float shifted = phase + 0.5f;
            const float p2 = shifted < 1.0f ? shifted : shifted - 1.0f;
            const float pi = 3.14159265358979323846f;
            const float y = read (p2 * w + 1.0f) * (float) std::sin ((double) (pi * p2))
                          + read (phase * w + 1.0f) * (float) std::sin ((double) (pi * phase));
            writeIndex = (writeIndex + 1) % (int) buffer.size();
            return y;
        }
    };

    struct Case
    {
        const char* name;
        float ratio, window;
        int run;
    };
    const Case cases[] = {
        { "octave up, full runs", 2.0f, 2400.0f, 32 },
        { "fifth down, odd runs", 0.6674f, 4000.0f, 13 },
        { "octave down, longest window", 0.5f, 1.0e6f, 32 },
    };
    for (const auto& c : cases)
    {
        PitchShiftLine line;
        line.resize (48000.0, 90.0f);
        Plain plain;
        plain.buffer.assign ((size_t) line.getLength(), 0.0f);
        // The plain form has no limits of its own, so the window is cut here to the longest the
        // line accepts.
        const float w = std::min (c.window, (float) (line.getLength() - 4));
        juce::Random r (9);
        int mismatches = 0;
        // 60000 samples pass a buffer of 6488 about nine times.
        for (int done = 0; done < 60000; done += c.run)
        {
            line.planRun (c.run, c.ratio, c.window);
            for (int i = 0; i < c.run; ++i)
            {
                const float x = r.nextFloat() - 0.5f;
                if (line.processPlanned (x, i) != plain.process (x, c.ratio, w))
                    ++mismatches;
            }
        }
        EXPECT_EQ (mismatches, 0) << c.name;
    }
}

// Sharing a plan must mean sharing the sweep and not the buffer positions. The third line, own, is
// brought to the leader's phase but to a different write index, and serves as the reference for
// the follower.
TEST (EffectProcess, PitchShiftLineFollowingALeaderAtAnotherWriteIndexReadsItsOwnPlaces)
{
    // The leader has run 100 samples and the follower none: the follower takes the leader's
    // sweep but must read its own line relative to its own write index, as a line that swept
    // alike from another write index does.
    PitchShiftLine leader, own, follower;
    for (auto* line : { &leader, &own, &follower })
        line->resize (48000.0, 90.0f);
    for (int i = 0; i < 100; ++i)
        leader.process (0.0f, 1.5f, 2000.0f);
    for (int i = 0; i < 100; ++i)
        own.process (0.0f, 1.5f, 2000.0f);
    // With ratio 1 the phase does not move, so own ends with the phase of the leader at write
    // index 200, against the leader's 100 and the follower's 0. The lines have taken in nothing
    // but zeros so far.
    for (int i = 0; i < 100; ++i)
        own.process (0.0f, 1.0f, 2000.0f); // steps own's write index, not its phase
    juce::Random r (3);
    int mismatches = 0;
    for (int done = 0; done < 20000; done += 32)
    {
        leader.planRun (32, 1.5f, 2000.0f);
        own.planRun (32, 1.5f, 2000.0f);
        // Follows after the leader has planned this run and before any of its samples is
        // processed, with the same run length.
        follower.followPlan (leader, 32);
        for (int i = 0; i < 32; ++i)
        {
            // The leader gets noise of its own, so a follower that read the leader's buffer would
            // be found out.
            leader.processPlanned (r.nextFloat() - 0.5f, i);
            const float x = r.nextFloat() - 0.5f;
            if (own.processPlanned (x, i) != follower.processPlanned (x, i))
                ++mismatches;
        }
    }
    EXPECT_EQ (mismatches, 0);
}

// Here the three lines start level, and the check is that a borrowed plan gives the same samples
// as one the line made itself, with 7 to 31 samples in a run after a first run of one.
TEST (EffectProcess, PitchShiftLineFollowingAnotherPlanMatchesItsOwn)
{
    // Lines swept alike but fed different signals, with runs of changing length.
    PitchShiftLine leader, own, follower;
    for (auto* line : { &leader, &own, &follower })
        line->resize (44100.0, 90.0f);
    juce::Random r (5);
    int mismatches = 0;
    // The length of the next run comes from the last: 1, 8, 15, 22, 29, then 29 % 25 + 7 = 11, so
    // plans of changing size follow each other.
    for (int done = 0, run = 1; done < 20000; done += run, run = run % 25 + 7)
    {
        leader.planRun (run, 2.0f, 1500.0f);
        own.planRun (run, 2.0f, 1500.0f);
        follower.followPlan (leader, run);
        for (int i = 0; i < run; ++i)
        {
            leader.processPlanned (r.nextFloat() - 0.5f, i);
            const float x = r.nextFloat() - 0.5f;
            if (own.processPlanned (x, i) != follower.processPlanned (x, i))
                ++mismatches;
        }
    }
    EXPECT_EQ (mismatches, 0);
}

TEST (EffectProcess, BlockTangentsAndPowersOfTwoAreTheNearestFloats)
{
    // The filter's and phaser's tangents stay below 0.45 pi and their sweeps within a few
    // octaves; each function is checked well beyond that against the double-precision library
    // value rounded to float, on floats a fixed stride of bit patterns apart.
    struct Case
    {
        const char* name;
        // Block function and reference are plain function pointers, which is why the lambdas in
        // the table capture nothing.
        void (*block) (const float*, float*, int);
        double (*reference) (double);
        float limit;
    };
    // The tangent's limit of 1.55 lies past 0.45 pi, about 1.414, and just short of the pole at
    // half of pi, about 1.571.
    const Case cases[] = {
        { "tangents", dsp::tangents, [] (double x) { return std::tan (x); }, 1.55f },
        { "powers of two", dsp::powersOfTwo, [] (double x) { return std::exp2 (x); }, 20.0f },
    };
    for (const auto& c : cases)
    {
        std::vector<float> x;
        // Steps through bit patterns as the sine test does, taking each value with both signs, so
        // that tiny inputs are covered as well as large ones.
        for (uint32_t bits = 0; bits < std::bit_cast<uint32_t> (c.limit); bits += 997)
        {
            x.push_back (std::bit_cast<float> (bits));
            x.push_back (-std::bit_cast<float> (bits));
        }
        x.push_back (c.limit); // an odd count: the last single value too
        std::vector<float> out (x.size());
        c.block (x.data(), out.data(), (int) x.size());
        size_t wrong = 0;
        for (size_t i = 0; i < x.size(); ++i)
            if (out[i] != (float) c.reference ((double) x[i]))
                ++wrong;
        EXPECT_EQ (wrong, 0u) << c.name << " of " << x.size();
    }
}
