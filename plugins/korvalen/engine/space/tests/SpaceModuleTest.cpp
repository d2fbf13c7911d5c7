/*
 * Checks the reverb module from outside, by running signals through it and reading its tanks, fade
 * weights and sleep state. Two helpers serve the decay test: one renders the module's impulse
 * response and strips the direct sound, the other turns that response into a decay time. The
 * remaining tests set up a module of their own and feed it in consecutive stretches, so the order
 * of the runs matters: each stretch starts from the state the one before it left.
 */
#include "plugins/korvalen/engine/dsp/FilterDesign.h"
#include "plugins/korvalen/engine/space/SpaceModule.h"
#include "plugins/korvalen/engine/tests/ModuleTestSupport.h"

#include <gtest/gtest.h>

using namespace krvn::dsp;
using namespace krvn::dsp::testing;

namespace
{
// Reverberation time from the wet impulse response: Schroeder's backward-integrated energy,
// the -5 to -25 dB slope extrapolated to 60 dB. Measured in the band around 500 Hz, below the
// damping, which shortens the treble's decay on purpose.
double decayTimeSeconds (Stereo wet, double fs)
{
    for (auto* channel : { &wet.left, &wet.right })
    {
        Biquad lp1, lp2, hp;
        makeLowPass (lp1, fs, 700.0, 0.7071);
        makeLowPass (lp2, fs, 700.0, 0.7071);
        makeHighPass (hp, fs, 300.0, 0.7071);
        for (auto& x : *channel)
            x = hp.process (lp2.process (lp1.process (x)));
    }
    std::vector<double> edc (wet.size());
    double sum = 0.0;
    // Tests the index before decrementing it, so the unsigned counter visits size - 1 down to 0
    // and stops without wrapping.
    for (size_t i = wet.size(); i-- > 0;)
    {
        sum += static_cast<double> (wet.left[i]) * wet.left[i] + static_cast<double> (wet.right[i]) * wet.right[i];
        edc[i] = sum;
    }
    const double total = edc[0];
    size_t t5 = 0, t25 = 0;
    for (size_t i = 0; i < edc.size(); ++i)
    {
        // The tiny addend keeps the logarithm finite where the remaining energy is zero: such
        // samples read -3000 dB.
        const double db = 10.0 * std::log10 (edc[i] / total + 1.0e-300);
        // Zero can stand for "not found yet", because index 0 holds the whole energy and so reads
        // 0 dB, never below -5.
        if (t5 == 0 && db < -5.0)
            t5 = i;
        if (t25 == 0 && db < -25.0)
        {
            t25 = i;
            break;
        }
    }
    // From -5 to -25 dB is 20 dB of decay, a third of the 60 dB wanted, hence the factor 3.
    return 3.0 * static_cast<double> (t25 - t5) / fs;
}

Stereo wetImpulseResponse (float size, float kaputt, int kind, double seconds, double fs)
{
    SpaceModule space;
    space.prepare (fs);
    krvn::SoundSettings s;
    s.spaceSize = size;
    s.spaceType = kind;
    s.spaceMix = 1.0f;
    ModuleContext context;
    context.kaputt = kaputt;
    auto signal = impulse (static_cast<size_t> (seconds * fs));
    run (space, signal, fs, context, s);
    signal.left[0] -= 0.5f; // leave only what the reverb added
    signal.right[0] -= 0.5f;
    return signal;
}
} // namespace

TEST (KorvalenSpace, DecayTimeFollowsSizeAndKaputt)
{
    // The expected times follow 0.1 * 60^size: the root of 60 is 7.746, giving 0.7746 s at size
    // 0.5. Kaputt 1 stretches 6.0 s by 1.8 to 10.8 s.
    struct Case
    {
        const char* name;
        float size, kaputt;
        double expected;
    } cases[] = { { "size 0", 0.0f, 0.0f, 0.1 }, { "size 0.5", 0.5f, 0.0f, 0.7746 }, { "size 1", 1.0f, 0.0f, 6.0 },
                  { "size 1, kaputt 1", 1.0f, 1.0f, 10.8 } };
    const double fs = 44100.0;
    for (const auto& c : cases)
    {
        EXPECT_NEAR (SpaceModule::decaySeconds (c.size, c.kaputt), c.expected, 1.0e-3) << c.name;
        // Rendering 0.8 of the decay time covers about 48 dB of decay, enough to get past -25 dB;
        // short decays still get a full second.
        const auto wet = wetImpulseResponse (c.size, c.kaputt, 1, std::max (1.0, 0.8 * c.expected), fs);
        EXPECT_NEAR (decayTimeSeconds (wet, fs), c.expected, 0.15 * c.expected) << c.name;
        EXPECT_TRUE (allFinite (wet)) << c.name;
    }
}

TEST (KorvalenSpace, TankLinesScaleWithTheCharacter)
{
    const double fs = 48000.0;
    SpaceModule space;
    space.prepare (fs);
    // The two short characters scale the lengths of kind 2. At 48 samples per millisecond the
    // shortest line of kind 0 is 23.1 * 0.075 * 48 = 83.16 samples.
    struct Case
    {
        int kind;
        double shortestMs, longestMs;
    } cases[] = { { 0, 23.1 * 0.075, 57.7 * 0.075 }, { 1, 23.1 * 0.32, 57.7 * 0.32 }, { 2, 23.1, 57.7 } };
    for (const auto& c : cases)
    {
        EXPECT_NEAR (space.getTank (c.kind).getLineLength (0), c.shortestMs * 48.0, 1.0e-2) << c.kind;
        EXPECT_NEAR (space.getTank (c.kind).getLineLength (7), c.longestMs * 48.0, 1.0e-2) << c.kind;
    }
}

TEST (KorvalenSpace, KindCrossFadesOverEightyMillisecondsAndIdleTanksRest)
{
    const double fs = 48000.0;
    SpaceModule space;
    space.prepare (fs);
    krvn::SoundSettings s;
    s.spaceType = 0;
    ModuleContext context;
    auto signal = noise (960, 0.3f);
    run (space, signal, fs, context, s);
    EXPECT_EQ (space.getKindFade().x, 1.0f);
    s.spaceType = 2;
    // 1920 samples are 40 ms, half of the 80 ms fade. Weight moves straight from kind 0 to kind 2,
    // so y stays exactly zero.
    Stereo half (1920);
    run (space, half, fs, context, s);
    EXPECT_NEAR (space.getKindFade().x, 0.5f, 1.0e-3f);
    EXPECT_NEAR (space.getKindFade().z, 0.5f, 1.0e-3f);
    EXPECT_EQ (space.getKindFade().y, 0.0f);
    // The other half plus 32 samples, so that the fade has surely ended and the weights can be
    // compared exactly.
    Stereo rest (1952);
    run (space, rest, fs, context, s);
    EXPECT_EQ (space.getKindFade().z, 1.0f);
    EXPECT_EQ (space.getKindFade().x, 0.0f);
}

TEST (KorvalenSpace, TailRingsAfterSwitchOffThenSleeps)
{
    const double fs = 48000.0;
    SpaceModule space;
    space.prepare (fs);
    krvn::SoundSettings s;
    s.spaceSize = 0.0f;
    ModuleContext context;
    auto burst = noise (4800, 0.5f);
    run (space, burst, fs, context, s);
    Stereo tail (4800);
    run (space, tail, fs, context, s, 0.0f);
    EXPECT_GT (rms (tail.left, 0, 480), 1.0e-3);
    EXPECT_FALSE (space.asleep);
    // One more second is ten times the 0.1 s decay of size 0, so the tail has long died away and
    // the module may sleep.
    Stereo later (48000);
    run (space, later, fs, context, s, 0.0f);
    EXPECT_TRUE (space.asleep);
    EXPECT_EQ (space.displayValue, 0.0f);
    EXPECT_EQ (space.getEnergy(), 0.0f);

    // Mix 0: silent reverb, yet the display shows 0.3 x 3 x the tail level.
    s.spaceMix = 0.0f;
    s.spaceSize = 1.0f;
    // Keeps an untouched copy, since the run works in place and mix 0 must return the input bit
    // for bit.
    const auto input = noise (4800, 0.5f);
    auto signal = input;
    run (space, signal, fs, context, s);
    EXPECT_EQ (signal.left, input.left);
    EXPECT_NEAR (space.displayValue, std::min (1.0f, 0.9f * std::sqrt (space.getEnergy())), 1.0e-6f);
    EXPECT_GT (space.displayValue, 0.0f);
}

TEST (KorvalenSpace, BoxModulationNeverReadsAheadOfItsLines)
{
    const double fs = 48000.0;
    SpaceModule space;
    space.prepare (fs);
    krvn::SoundSettings s;
    s.spaceType = 0;
    ModuleContext context;
    context.kaputt = 1.0f;
    auto signal = noise (static_cast<size_t> (4 * fs), 0.3f);
    float deepest = 0.0f, closest = 1.0e9f;
    run (space, signal, fs, context, s, 1.0f, 32, [&] (ModuleContext&, size_t) {
        const auto& box = space.getTank (0);
        deepest = std::min (deepest, box.getLineLength (0) + box.getModulationOffset (0));
        closest = std::min (closest, box.readDelay (0, 1.0f));
    });
    // The wanted read position passes through zero (83-sample line, about 100 samples of swing);
    // the read itself stays two samples behind the newest.
    EXPECT_LT (deepest, 0.0f);
    // Equality shows two things at once: no read came closer than two samples, and the limit was
    // really reached.
    EXPECT_EQ (closest, 2.0f);
    EXPECT_TRUE (allFinite (signal));
}
