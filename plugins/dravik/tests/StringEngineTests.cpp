/*
 * Exercises the synthesis engine without a processor around it, then the ladder filter and the
 * fast maths functions by themselves. An engine test calls prepare, then applySettings, then
 * press() for the keys, and pulls audio with render(); press() reads the split point from the
 * applied settings, so that order matters. Checks look at the rendered samples or at the state of
 * key slots, voices and envelopes. The filter and maths tests measure against the standard library
 * or against a second filter, down to single bits. Engines and filters are local to each test.
 */
#include "plugins/dravik/engine/LadderFilter.h"
#include "plugins/dravik/engine/StringEngine.h"
#include "plugins/dravik/engine/LaneMaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

using dravik::dsp::EngineSettings;
using dravik::dsp::EnvelopeStage;
using dravik::dsp::StringEngine;

namespace
{
// As the processor does for a key going down.
void press (StringEngine& engine, int key, int transpose = 0)
{
    // Fills the key's slot before calling into the engine. There is no matching release helper:
    // tests call engine.noteOff directly.
    auto& slot = engine.keys[(size_t) key];
    slot.held = true;
    slot.sustained = false;
    slot.note = std::clamp (key + transpose, 0, 127);
    // Compares the key pressed, not the transposed note, so transposing never moves a key across
    // the split.
    slot.bassKey = key < engine.settings.splitKey;
    engine.updateBassNote (true);
    engine.noteOn (key);
}

// One stereo rendering; both vectors have the same length, which the loops below rely on.
struct Rendered
{
    std::vector<float> left, right;
    // Largest absolute sample of both sides. A NaN fails the comparisons inside std::max and is
    // passed over, so a test that must rule out NaN needs allFinite() as well.
    float peak() const
    {
        float p = 0.0f;
        for (size_t i = 0; i < left.size(); ++i)
            p = std::max ({ p, std::abs (left[i]), std::abs (right[i]) });
        return p;
    }
    bool allFinite() const
    {
        for (size_t i = 0; i < left.size(); ++i)
            if (! std::isfinite (left[i]) || ! std::isfinite (right[i]))
                return false;
        return true;
    }
};

// Renders in stretches, as blocks from a host would arrive, with a shorter one at the end: 4800
// samples become nine of 512 and one of 192. Engine state carries over, so consecutive calls
// continue the same sound.
Rendered render (StringEngine& engine, int samples, int stretch = 512)
{
    Rendered r { std::vector<float> ((size_t) samples), std::vector<float> ((size_t) samples) };
    for (int done = 0; done < samples; done += stretch)
        engine.render (r.left.data() + done, r.right.data() + done, std::min (stretch, samples - done));
    return r;
}

// Turns up synth and bass and leaves the other settings, string levels included, at their
// defaults. Tests copy the result and change what they need.
EngineSettings everythingOn()
{
    EngineSettings s;
    s.synthLevel = 0.8f;
    s.bassLevel = 0.8f;
    return s;
}
} // namespace

// Demands exact zeros rather than small values, so even a tiny residue from a filter, chorus or
// envelope fails. It covers both ways to silence, all levels at 0 and the master gain at 0, the
// latter in both synth modes.
TEST (StringEngine, SilentSettingsGiveExactZeros)
{
    struct Case
    {
        const char* name;
        EngineSettings settings;
    };
    auto allLevelsZero = everythingOn();
    allLevelsZero.violin = allLevelsZero.viola = allLevelsZero.cello = allLevelsZero.stringBass = 0.0f;
    allLevelsZero.synthLevel = allLevelsZero.bassLevel = 0.0f;
    auto volumeAtBottom = everythingOn();
    volumeAtBottom.masterGain = 0.0f; // what -36 dB converts to
    auto polyVolumeAtBottom = volumeAtBottom;
    polyVolumeAtBottom.poly = true;

    for (const auto& c : { Case { "all levels 0", allLevelsZero }, Case { "volume -36 dB", volumeAtBottom },
                           Case { "poly, volume -36 dB", polyVolumeAtBottom } })
    {
        StringEngine engine;
        engine.prepare (48000.0);
        engine.applySettings (c.settings, false);
        // Spread over both sides of the default split, so that bass and upper keys take part.
        for (int key : { 30, 40, 60, 64, 67, 100 })
            press (engine, key);
        const auto out = render (engine, 24000);
        for (size_t i = 0; i < out.left.size(); ++i)
        {
            ASSERT_EQ (out.left[i], 0.0f) << c.name << " at " << i;
            ASSERT_EQ (out.right[i], 0.0f) << c.name << " at " << i;
        }
    }
}

TEST (StringEngine, HeldKeysSoundAndReleasedKeysDieAway)
{
    StringEngine engine;
    engine.prepare (48000.0);
    engine.applySettings (everythingOn(), false);
    press (engine, 40);
    press (engine, 64);
    EXPECT_GT (render (engine, 24000).peak(), 0.05f);

    engine.noteOff (40);
    engine.noteOff (64);
    // Eight seconds are rendered and thrown away to let the releases and effects run out; the next
    // 0.1 s must then stay below 0.0001, which is -80 dB.
    render (engine, 48000 * 8);
    const auto tail = render (engine, 4800);
    EXPECT_LT (tail.peak(), 1.0e-4f);
}

// Sets everything as loud as this test can and checks both bounds: the peak may not pass 0.85, yet
// must exceed 0.8.
TEST (StringEngine, OutputNeverPassesTheClipperCeiling)
{
    auto loud = everythingOn();
    loud.violin = loud.viola = loud.cello = loud.stringBass = 1.0f;
    loud.synthLevel = loud.bassLevel = 1.0f;
    loud.resonance = 1.0f;
    loud.masterGain = 2.0f; // +6 dB
    // Puts all string sections on one side, which loads that channel more than a centred mix
    // would.
    loud.panStrings = -1.0f;

    for (bool poly : { false, true })
    {
        loud.poly = poly;
        StringEngine engine;
        engine.prepare (44100.0);
        engine.applySettings (loud, false);
        // Keys 24 to 99 in steps of three make 26 keys, more than the 16 poly voices, so the poly
        // run steals voices too.
        for (int key = 24; key < 100; key += 3)
            press (engine, key);
        const auto out = render (engine, 44100);
        EXPECT_TRUE (out.allFinite());
        EXPECT_LE (out.peak(), 0.85f) << (poly ? "poly" : "paraphonic");
        EXPECT_GT (out.peak(), 0.8f) << "the test must drive the clipper";
    }
}

// octaveSquares fills five squares, each an octave above the one before, for a key and an octave
// shift. Square 0 of key 72 must therefore be square 1 of key 60, and so on. The comparison is
// exact, so octaves may not drift apart by even one bit.
TEST (StringEngine, OctavesArePhaseLocked)
{
    StringEngine engine;
    auto s = everythingOn();
    // A detuned engine, so that the lock is shown to hold away from standard pitch.
    s.tuneCents = 13.0f;
    engine.prepare (44100.0);
    engine.applySettings (s, false);

    for (int step = 0; step < 6; ++step)
    {
        // 777 is no multiple of the 512-sample stretch, so the phases are sampled at uneven
        // points.
        render (engine, 777);
        float low[5], high[5], lower[5];
        engine.octaveSquares (60, 0, low);
        engine.octaveSquares (72, 0, high);
        engine.octaveSquares (72, -1, lower);
        // Four comparisons for five squares: the top square of key 72 has no counterpart in key
        // 60.
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ (high[j], low[j + 1]) << "square " << j << " after step " << step;
        for (int j = 0; j < 5; ++j)
            EXPECT_EQ (lower[j], low[j]) << "one octave down is the lower key";
    }
}

// At 32 kHz the limit is 16 kHz. The first square of key 127 lies below it at 12.5 kHz and may
// sound, but the next is at 25 kHz, or 0.78 cycles per sample, and would alias. No key is pressed,
// as octaveSquares can be read without one.
TEST (StringEngine, SquaresAtOrAboveHalfTheRateAreSilent)
{
    StringEngine engine;
    engine.prepare (32000.0);
    render (engine, 1000);
    float squares[5];
    engine.octaveSquares (127, 0, squares); // 12.5 kHz: 0.39 cycles per sample at pitch
    EXPECT_NE (squares[0], 0.0f);
    // Works out to 0.108 / 0.2 * 2 = 1.08 as the highest level allowed this close to the limit.
    EXPECT_LE (std::abs (squares[0]), (0.5f - 0.392f) / 0.2f * 2.0f) << "faded towards Nyquist";
    for (int j = 1; j < 5; ++j)
        EXPECT_EQ (squares[j], 0.0f) << "square " << j;
}

TEST (StringEngine, UnusableSampleRatesBecome48k)
{
    // NaN and infinity are listed because a plain check for rates at or below zero lets both
    // through.
    for (double rate : { 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        StringEngine engine;
        engine.prepare (rate);
        EXPECT_EQ (engine.getSampleRate(), 48000.0) << rate;
        engine.applySettings (everythingOn(), false);
        press (engine, 48);
        press (engine, 60);
        const auto out = render (engine, 4800);
        EXPECT_TRUE (out.allFinite()) << rate;
        EXPECT_GT (out.peak(), 0.0f) << rate;
    }
}

// Fills all 16 voices and presses one more key. With nothing releasing, the voice allocated first
// gives way; otherwise a releasing voice goes before any held one.
TEST (StringEngine, SeventeenthPolyNoteStealsTheRightVoice)
{
    struct Case
    {
        const char* name;
        std::vector<int> releasedKeys; // released before the 17th note, in this order
        int expectedVoice;
    };
    // Keys 40..55 take voices 0..15 in that order.
    const Case cases[] = {
        { "none releasing: the first allocated", {}, 0 },
        { "some releasing: the oldest releasing", { 49, 45 }, 5 },
    };

    for (const auto& c : cases)
    {
        auto s = everythingOn();
        s.poly = true;
        // Long enough that the released voices are still sounding when key 90 arrives; a finished
        // voice would simply be free.
        s.release = 8.0f;
        StringEngine engine;
        engine.prepare (48000.0);
        engine.applySettings (s, false);
        for (int key = 40; key < 56; ++key)
            press (engine, key);
        render (engine, 480);
        for (int key : c.releasedKeys)
        {
            engine.noteOff (key);
            // Puts 1 ms between the releases. Key 49 (voice 9) is let go before key 45 (voice 5),
            // yet voice 5 is expected: age counts from when a voice was allocated, not from when
            // it was released.
            render (engine, 48);
        }
        press (engine, 90);
        EXPECT_EQ (engine.getVoice (c.expectedVoice).key, 90) << c.name;
        EXPECT_EQ (engine.getVoice (c.expectedVoice).stage, EnvelopeStage::attack) << c.name;
        // Makes sure that the new key took one voice and no more.
        int voicesOnNewKey = 0;
        for (int v = 0; v < StringEngine::numVoices; ++v)
            voicesOnNewKey += engine.getVoice (v).key == 90 ? 1 : 0;
        EXPECT_EQ (voicesOnNewKey, 1) << c.name;
    }
}

// In paraphonic mode a key let go early leaves the chord after a delay, but keys released nearly
// together are latched and share the release. The sample counts below are at 48 kHz, where 0.12 s
// is 5760 samples and the 2 ms fade is 96.
TEST (StringEngine, ParaphonicChordReleases)
{
    auto s = everythingOn();
    StringEngine engine;
    engine.prepare (48000.0);
    engine.applySettings (s, false);

    // One key let go while others are held leaves the chord 0.12 s (plus a 2 ms fade) later.
    press (engine, 60);
    press (engine, 64);
    press (engine, 67);
    render (engine, 4800);
    engine.noteOff (64);
    // Stops 200 samples short of the delay, when the key must still be at full level.
    render (engine, 5760 - 200);
    EXPECT_EQ (engine.keys[64].paraLevel, 1.0f) << "still in the chord before 0.12 s";
    // Covers the remaining 200 samples, the fade of 96 and 10 to spare.
    render (engine, 200 + 96 + 10);
    EXPECT_EQ (engine.keys[64].paraLevel, 0.0f) << "gone after 0.12 s and the fade";
    EXPECT_EQ (engine.keys[60].paraLevel, 1.0f);

    // The rest released within 0.12 s of each other all sound through the release.
    engine.noteOff (60);
    // 50 ms between the two releases, well inside the 0.12 s.
    render (engine, 2400);
    engine.noteOff (67);
    render (engine, 4800);
    EXPECT_EQ (engine.getParaphonicStage(), EnvelopeStage::release);
    EXPECT_TRUE (engine.keys[60].latched);
    EXPECT_TRUE (engine.keys[67].latched);
    // Key 60 was let go 7200 samples ago, longer than the delay of 5760, and is still at full
    // level. Releasing the last key after 2400 samples latched the chord before key 60 was due to
    // leave it.
    EXPECT_EQ (engine.keys[60].paraLevel, 1.0f);
    EXPECT_EQ (engine.keys[67].paraLevel, 1.0f);
    EXPECT_FALSE (engine.keys[64].latched) << "it had left the chord already";
}

// A second key pressed while the first is held restarts the envelope in multi mode and leaves it
// running in single mode.
TEST (StringEngine, ParaphonicTriggerModes)
{
    for (bool multi : { false, true })
    {
        auto s = everythingOn();
        s.multiTrigger = multi;
        s.decay = 0.05f;
        s.sustain = 0.3f;
        StringEngine engine;
        engine.prepare (48000.0);
        engine.applySettings (s, false);
        press (engine, 60);
        // Half a second is ten times the decay setting, so the level has settled. The stage still
        // reads as decay, which is why single mode expects that value below.
        render (engine, 24000);
        press (engine, 62); // legato
        // One sample lets the press take effect and is too short for a restarted attack to finish.
        render (engine, 1);
        EXPECT_EQ (engine.getParaphonicStage(), multi ? EnvelopeStage::attack : EnvelopeStage::decay) << multi;
    }
}

TEST (StringEngine, SwitchingSynthModeRestartsHeldKeys)
{
    auto s = everythingOn();
    StringEngine engine;
    engine.prepare (48000.0);
    engine.applySettings (s, false);
    press (engine, 60);
    press (engine, 64);
    render (engine, 4800);

    s.poly = true;
    // Applied while two keys are down: they must move to poly voices in key order without being
    // pressed again, and the paraphonic envelope must drop to 0.
    engine.applySettings (s, false);
    EXPECT_EQ (engine.getVoice (0).key, 60);
    EXPECT_EQ (engine.getVoice (1).key, 64);
    EXPECT_EQ (engine.getParaphonicEnvelopeLevel(), 0.0f);
    // Taken after the switch, so a restart of the strings' envelope during the following render
    // would show as a lower level.
    const float stringsBefore = engine.keys[60].stringsLevel;
    render (engine, 480);
    EXPECT_GE (engine.keys[60].stringsLevel, stringsBefore) << "the strings go on";

    // Keys let go in poly mode, then back to paraphonic: the next key must start the envelope.
    engine.noteOff (60);
    engine.noteOff (64);
    render (engine, 48000);
    s.poly = false;
    engine.applySettings (s, false);
    // If the engine still believed keys 60 and 64 were down, key 67 would count as legato and the
    // envelope might not start.
    press (engine, 67);
    render (engine, 2400);
    EXPECT_GT (engine.getParaphonicEnvelopeLevel(), 0.5f);
}

TEST (StringEngine, BassFollowsTheLowestBassKey)
{
    for (bool staccato : { false, true })
    {
        auto s = everythingOn();
        s.bassStaccato = staccato;
        StringEngine engine;
        engine.prepare (48000.0);
        engine.applySettings (s, false);

        press (engine, 70); // above the split point
        render (engine, 480);
        EXPECT_FALSE (engine.isBassGateOpen());
        // -1 stands for no bass note so far.
        EXPECT_EQ (engine.getBassNote(), -1);

        // Key 40 comes first and 36 second; the bass has to move down to the lower one.
        press (engine, 40);
        press (engine, 36);
        EXPECT_EQ (engine.getBassNote(), 36);
        render (engine, 48000 / 2);
        // After half a second the two modes differ clearly: staccato has nearly died away although
        // the keys are down, while the normal envelope sits at exactly 1.
        if (staccato)
            EXPECT_LT (engine.getBassEnvelopeLevel(), 0.02f) << "decays while held";
        else
            EXPECT_EQ (engine.getBassEnvelopeLevel(), 1.0f);

        engine.noteOff (36);
        EXPECT_EQ (engine.getBassNote(), 40) << "moves to the remaining bass key";
        // The gate closes with the last bass key, but the note stays at 40 instead of going back
        // to -1, because the release still needs a pitch.
        engine.noteOff (40);
        EXPECT_FALSE (engine.isBassGateOpen());
        EXPECT_EQ (engine.getBassNote(), 40) << "the tail sounds on the last note";
    }
}

// Feeds a square wave of 100 times full scale, 50 samples up and 50 down or 441 Hz, into a filter
// at full resonance. The output must stay below 4, which a linear filter would not manage.
TEST (LadderFilter, StaysBoundedAtFullResonance)
{
    dravik::dsp::LadderFilter filter;
    filter.prepare (44100.0);
    float peak = 0.0f;
    for (int i = 0; i < 44100; ++i)
    {
        const float x = (i / 50) % 2 == 0 ? 100.0f : -100.0f;
        const float y = filter.process (x, 800.0f, 1.0f);
        // Asserted inside the loop because std::max would pass over a NaN and leave the peak
        // looking normal.
        ASSERT_TRUE (std::isfinite (y));
        peak = std::max (peak, std::abs (y));
    }
    EXPECT_LT (peak, 4.0f);
}

namespace
{
// Counts how many representable doubles lie between two values by comparing their bits as
// integers; neighbouring doubles give 1. This holds for finite values of the same sign, and the
// functions tested here return positive results over the ranges used. memcpy reads the bits
// without breaking the aliasing rules.
std::int64_t unitsApart (double a, double b)
{
    std::int64_t ia, ib;
    std::memcpy (&ia, &a, sizeof a);
    std::memcpy (&ib, &b, sizeof b);
    return ia > ib ? ia - ib : ib - ia;
}
} // namespace

TEST (LaneMaths, TangentAgreesWithTheLibraryToAFewUnitsInTheLastPlace)
{
    // From the ladder's lowest cutoff at a high rate up to its 0.45 of the rate, past pi / 4
    // where the reflection takes over, and the chorus-phaser's band in between.
    std::int64_t worst = 0;
    for (int i = 0; i <= 200000; ++i)
    {
        // The upper end, 1.4137, is just under 0.45 * pi.
        const double x = 1.0e-4 + (1.4137 - 1.0e-4) * i / 200000.0;
        worst = std::max (worst, unitsApart (dravik::dsp::tangent (x), std::tan (x)));
    }
    // Three neighbouring doubles around pi / 4, where the method changes, and 0.45 * pi itself. An
    // evenly spaced sweep could step over them.
    for (const double x : { 0.78539816339744817, 0.78539816339744828, 0.78539816339744839, 1.41371669411540 })
        worst = std::max (worst, unitsApart (dravik::dsp::tangent (x), std::tan (x)));
    EXPECT_LE (worst, 4);
}

// Checks g / (1 + g) for g = tan (x), which the tested function delivers in one step; at x = pi /
// 4, g is 1 and the result 0.5.
TEST (LaneMaths, OnePoleGainAgreesWithTheLibrarysTangent)
{
    std::int64_t worst = 0;
    for (int i = 0; i <= 200000; ++i)
    {
        const double x = 1.0e-4 + (1.4137 - 1.0e-4) * i / 200000.0;
        const double g = std::tan (x);
        worst = std::max (worst, unitsApart (dravik::dsp::tangentOverOnePlusTangent (x), g / (1.0 + g)));
    }
    EXPECT_LE (worst, 4);
}

TEST (LaneMaths, TwoToTheAgreesWithTheLibraryToAUnitOrTwoInTheLastPlace)
{
    // The chorus-phaser's sweep reaches 0.625 octaves either way.
    std::int64_t worst = 0;
    for (int i = 0; i <= 200000; ++i)
    {
        // Runs from -0.7 to 0.7, a little past the sweep on both sides.
        const double m = -0.7 + 1.4 * i / 200000.0;
        worst = std::max (worst, unitsApart (dravik::dsp::twoToThe (m), std::exp2 (m)));
    }
    // Exact, so that a sweep of zero leaves the value it scales unchanged.
    EXPECT_EQ (dravik::dsp::twoToThe (0.0), 1.0);
    EXPECT_LE (worst, 2);
}

TEST (LadderFilter, FiltersSideBySideMatchOneAtATime)
{
    // Two filters with cutoffs that sweep, then hold for two chunks, then jump, and a resonance
    // that changes while they hold, through both forms: every sample the same to the bit.
    constexpr int lanes = 2, chunk = 48, chunks = 40;
    dravik::dsp::LadderFilter single[lanes], paired[lanes];
    for (int f = 0; f < lanes; ++f)
    {
        single[f].prepare (48000.0);
        paired[f].prepare (48000.0);
    }
    // The bank steps both filters at once, while the coefficients still come from the paired
    // filters further down.
    dravik::dsp::LadderFilter::Lanes bank;
    bank.count = lanes;
    for (int f = 0; f < lanes; ++f)
        bank.load (f, paired[f]);

    int mismatches = 0;
    for (int c = 0; c < chunks; ++c)
    {
        // The change falls between chunks 22 and 23, which both hold their cutoffs. Coefficients
        // kept just because the cutoff stayed the same would be out of date here and show up as
        // mismatches.
        const float resonance = c < 23 ? 0.3f : 0.9f;
        // Input, gains and inverses are stored sample by sample with the lanes side by side, as
        // step() takes them; cutoffs are stored filter by filter, as coefficients() takes them.
        float x[chunk][lanes], cutoffs[lanes][chunk], gains[chunk][lanes], inverses[chunk][lanes];
        for (int i = 0; i < chunk; ++i)
        {
            const int t = c * chunk + i;
            for (int f = 0; f < lanes; ++f)
            {
                // A square wave that flips every 17 samples for filter 0 and every 23 for filter
                // 1, so swapped lanes can't go unnoticed, plus a small ripple.
                x[i][f] = ((t / (17 + 6 * f)) % 2 == 0 ? 0.8f : -0.8f) + 0.001f * (float) (t % 7);
                const bool holding = c % 4 >= 2;
                // Chunks 2 and 3 of every four hold 900 Hz and 1600 Hz; the others follow a rising
                // sweep that starts at 20 Hz and 40 Hz. Going from one to the other makes the
                // jump.
                cutoffs[f][i] = holding ? 900.0f + 700.0f * (float) f : 20.0f * std::exp2 (0.004f * (float) (t % 2500) + (float) f);
            }
        }
        for (int f = 0; f < lanes; ++f)
            paired[f].coefficients (cutoffs[f], resonance, chunk, &gains[0][f], &inverses[0][f], lanes);
        for (int i = 0; i < chunk; ++i)
        {
            float out[lanes];
            bank.step (x[i], gains[i], inverses[i], resonance, out);
            // The single filter has to process every sample, matching or not, since its state
            // carries on to the next one.
            for (int f = 0; f < lanes; ++f)
                if (out[f] != single[f].process (x[i][f], cutoffs[f][i], resonance))
                    ++mismatches;
        }
    }
    EXPECT_EQ (mismatches, 0);
}

TEST (StringEngine, PansAndSynthChorus)
{
    auto stringsOnly = everythingOn();
    stringsOnly.synthLevel = stringsOnly.bassLevel = 0.0f;
    stringsOnly.panStrings = -1.0f;
    {
        StringEngine engine;
        engine.prepare (48000.0);
        engine.applySettings (stringsOnly, false);
        press (engine, 40);
        press (engine, 60);
        const auto out = render (engine, 9600);
        float leftPeak = 0.0f, rightPeak = 0.0f;
        for (size_t i = 0; i < out.left.size(); ++i)
        {
            leftPeak = std::max (leftPeak, std::abs (out.left[i]));
            rightPeak = std::max (rightPeak, std::abs (out.right[i]));
        }
        EXPECT_GT (leftPeak, 0.05f);
        // Hard left must leave exact zeros on the right, with no leak from any stage after the
        // pan. The left peak above shows that the strings were in fact sounding.
        EXPECT_EQ (rightPeak, 0.0f) << "strings panned hard left";
    }

    // With the synth through the chorus its own pan no longer applies.
    auto chorused = everythingOn();
    chorused.synthChorus = true;
    Rendered outputs[2];
    for (int side = 0; side < 2; ++side)
    {
        // Opposite hard pans; if the synth's pan still had any effect, the two renderings would
        // differ.
        chorused.panSynth = side == 0 ? -1.0f : 1.0f;
        StringEngine engine;
        engine.prepare (48000.0);
        engine.applySettings (chorused, false);
        press (engine, 60);
        press (engine, 67);
        outputs[side] = render (engine, 9600);
    }
    EXPECT_EQ (outputs[0].left, outputs[1].left);
    EXPECT_EQ (outputs[0].right, outputs[1].right);
    // Without this, two silent renderings would pass as equal.
    EXPECT_GT (outputs[0].peak(), 0.05f);
}

// Renders the same short note with a time below the floor and again with the floor itself, and
// expects identical samples.
TEST (StringEngine, EnvelopeTimesHaveAFloor)
{
    struct Case
    {
        const char* name;
        // A pointer to the setting under test, so one loop can serve different fields.
        float EngineSettings::*field;
        float belowFloor, floor;
    };
    const Case cases[] = {
        { "strings attack below 2 ms", &EngineSettings::stringsAttack, 0.0001f, 0.002f },
        { "strings release below 0.5 ms", &EngineSettings::stringsRelease, 0.00001f, 0.0005f },
    };
    for (const auto& c : cases)
    {
        Rendered outputs[2];
        for (int run = 0; run < 2; ++run)
        {
            auto s = everythingOn();
            // Run 0 takes the value below the floor, run 1 the floor. At 48 kHz the floors are 96
            // samples for the attack and 24 for the release.
            s.*c.field = run == 0 ? c.belowFloor : c.floor;
            StringEngine engine;
            engine.prepare (48000.0);
            engine.applySettings (s, false);
            press (engine, 60);
            render (engine, 480);
            engine.noteOff (60);
            outputs[run] = render (engine, 480);
        }
        EXPECT_EQ (outputs[0].left, outputs[1].left) << c.name;
    }
}
