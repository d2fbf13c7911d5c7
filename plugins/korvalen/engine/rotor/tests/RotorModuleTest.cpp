#include "plugins/korvalen/engine/rotor/RotorModule.h"
#include "plugins/korvalen/engine/tests/ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <vector>

using namespace krvn::dsp;
using namespace krvn::dsp::testing;

namespace
{
void runCabinet (RotorCabinet& cabinet, double seconds, double fs)
{
    float in[32] {}, outL[32], outR[32];
    const auto blocks = static_cast<int> (seconds * fs / 32.0 + 0.5);
    for (int b = 0; b < blocks; ++b)
        cabinet.process (in, in, outL, outR, 32);
}
} // namespace

TEST (KorvalenRotor, SpeedRampsTakeTheirTimes)
{
    struct Case
    {
        const char* name;
        int mode;
        double seconds;
        bool horn;
        float from, to;
    } cases[] = { { "horn up to Fast", 2, 0.8, true, 46.0f, 410.0f },
                  { "drum up to Fast", 2, 11.0, false, -41.0f, -400.0f },
                  { "horn runs down on Stop", 1, 1.0, true, 46.0f, 0.0f },
                  { "drum runs down on Stop", 1, 4.4, false, -41.0f, 0.0f } };
    const double fs = 48000.0;
    for (const auto& c : cases)
    {
        RotorCabinet cabinet;
        cabinet.prepare (fs);
        RotorSettings settings; // Slow
        cabinet.update (settings);
        cabinet.reset();
        ASSERT_EQ (c.horn ? cabinet.getHornSpeed() : cabinet.getDrumSpeed(), c.from) << c.name;
        settings.speedMode = c.mode;
        cabinet.update (settings);
        runCabinet (cabinet, 0.9 * c.seconds, fs);
        const auto fraction = [&] { return ((c.horn ? cabinet.getHornSpeed() : cabinet.getDrumSpeed()) - c.from) / (c.to - c.from); };
        EXPECT_LT (fraction(), 0.94f) << c.name;
        runCabinet (cabinet, 0.1 * c.seconds, fs);
        EXPECT_NEAR (fraction(), 0.95f, 0.01f) << c.name;
    }
}

TEST (KorvalenRotor, DrumTurnsAgainstTheHornAndBalanceSetsLevels)
{
    RotorCabinet cabinet;
    cabinet.prepare (48000.0);
    RotorSettings settings;
    settings.balance = -1.0f;
    cabinet.update (settings);
    cabinet.reset();
    EXPECT_GT (cabinet.getHornSpeed(), 0.0f);
    EXPECT_LT (cabinet.getDrumSpeed(), 0.0f);
    const double before = cabinet.getHornPhase();
    runCabinet (cabinet, 0.01, 48000.0);
    EXPECT_GT (cabinet.getHornPhase(), before);
    EXPECT_EQ (cabinet.getGlide (RotorCabinet::drumLevelGlide), 0.0f);
    EXPECT_EQ (cabinet.getGlide (RotorCabinet::hornLevelGlide), 1.0f);
    settings.balance = 0.0f;
    cabinet.update (settings);
    EXPECT_EQ (cabinet.getGlideTarget (RotorCabinet::drumLevelGlide), 1.0f);
    EXPECT_EQ (cabinet.getGlideTarget (RotorCabinet::hornLevelGlide), 1.0f);
    settings.balance = 0.5f;
    cabinet.update (settings);
    EXPECT_EQ (cabinet.getGlideTarget (RotorCabinet::hornLevelGlide), 0.5f);
}

TEST (KorvalenRotor, DriveZeroPreampIsUnityWithSlightMakeUp)
{
    const auto clean = TubePreamp::computeCurve (0.0f);
    EXPECT_EQ (clean.inputGain, 1.0f);
    EXPECT_EQ (clean.outputGain, 1.0f);
    EXPECT_GT (clean.makeUp, 1.0f);
    EXPECT_LT (clean.makeUp, 1.2f);
    const auto hot = TubePreamp::computeCurve (1.0f);
    EXPECT_NEAR (20.0f * std::log10 (hot.inputGain), 14.0f, 1.0e-4f);
    EXPECT_NEAR (20.0f * std::log10 (hot.outputGain), 4.0f, 1.0e-4f);
    EXPECT_LT (hot.makeUp, 1.0f); // 14 dB more in, so the make-up pulls back
}

TEST (KorvalenRotor, MicrophoneHearsTheHornFourToFortySixSamplesLate)
{
    const double fs = 48000.0;
    RotorCabinet cabinet;
    cabinet.prepare (fs);
    RotorSettings settings;
    cabinet.update (settings);
    cabinet.reset();
    float lo = 1.0e9f, hi = 0.0f;
    // Slow: 46 rpm, one turn in 1.3 s.
    for (int block = 0; block < 2100; ++block)
    {
        runCabinet (cabinet, 32.0 / fs, fs);
        for (int mic = 0; mic < 2; ++mic)
            for (int bell = 0; bell < 2; ++bell)
            {
                lo = std::min (lo, cabinet.hornDirectDelay (mic, bell));
                hi = std::max (hi, cabinet.hornDirectDelay (mic, bell));
            }
    }
    EXPECT_NEAR (lo, 4.0f, 0.01f);
    EXPECT_NEAR (hi, 46.0f, 0.1f);
}

TEST (KorvalenRotor, AsleepPassesTheDrySignalFourSamplesLateAndWakesAtTargetSpeed)
{
    const double fs = 48000.0;
    RotorModule rotor;
    rotor.prepare (fs);
    krvn::SoundSettings s;
    s.rotorSpeed = 2;
    ModuleContext context;
    auto signal = impulse (64);
    run (rotor, signal, fs, context, s, 0.0f);
    for (size_t i = 0; i < signal.size(); ++i)
    {
        ASSERT_EQ (signal.left[i], i == 4 ? 0.5f : 0.0f) << i;
        ASSERT_EQ (signal.right[i], i == 4 ? 0.5f : 0.0f) << i;
    }
    EXPECT_TRUE (rotor.asleep);

    // Waking: the cabinet starts with its rotors at the speeds of the selected mode.
    auto noisy = noise (4800, 0.3f);
    run (rotor, noisy, fs, context, s, 1.0f);
    EXPECT_FALSE (rotor.asleep);
    EXPECT_FLOAT_EQ (rotor.getCabinet().getHornSpeed(), 410.0f);
    EXPECT_FLOAT_EQ (rotor.getCabinet().getDrumSpeed(), -400.0f);
    EXPECT_TRUE (allFinite (noisy));
    EXPECT_GT (rms (noisy.left, 2400, 4800), 0.01);
    EXPECT_GE (rotor.displayValue, 0.0f);
    EXPECT_LT (rotor.displayValue, 1.0f);

    // Falling asleep again keeps the ring running: an impulse mid-block leaves 4 samples later.
    Stereo later (64);
    later.left[10] = later.right[10] = 0.25f;
    run (rotor, later, fs, context, s, 0.0f);
    EXPECT_EQ (later.left[14], 0.25f);
    EXPECT_EQ (later.right[14], 0.25f);
}

TEST (KorvalenRotor, AccidentsSlowAndKaputtDrivesTheCabinet)
{
    krvn::SoundSettings s;
    s.rotorDrive = 0.8f;
    s.rotorBalance = -3.0f;
    ModuleContext context;
    context.accidentIntensity = 1.0f;
    auto r = RotorModule::makeSettings (s, context);
    EXPECT_FLOAT_EQ (r.hornFastSpeed, 410.0f * 0.2f);
    EXPECT_FLOAT_EQ (r.drumSlowSpeed, 41.0f * 0.2f);
    EXPECT_EQ (r.balance, -1.0f);
    context.accidentIntensity = 0.0f;
    context.kaputt = 1.0f;
    r = RotorModule::makeSettings (s, context);
    EXPECT_EQ (r.drive, 1.0f);
    EXPECT_GT (r.hornSlowSpeed, 46.0f * 0.64f);
    EXPECT_LT (r.hornSlowSpeed, 46.0f * 1.36f);
}

TEST (KorvalenRotor, PlateRoomScalesItsLengthsAndRings)
{
    PlateRoom room;
    room.prepare (48000.0);
    EXPECT_EQ (room.scaled (4453), 7182);
    EXPECT_EQ (room.scaled (1), 2);
    room.prepare (8000.0);
    EXPECT_EQ (room.scaled (1), 1);
    room.prepare (48000.0);
    room.setDecay (0.42f);
    room.reset();
    double early = 0.0, late = 0.0;
    for (int i = 0; i < 96000; ++i)
    {
        const auto out = room.process (i == 0 ? 1.0f : 0.0f);
        ASSERT_TRUE (std::isfinite (out.left) && std::isfinite (out.right));
        (i < 24000 ? early : late) += out.left * out.left + out.right * out.right;
    }
    EXPECT_GT (early, 1.0e-4);
    EXPECT_LT (late, early);
}

TEST (KorvalenRotor, HalfBandPairsPassTheBandAndRejectTheImage)
{
    struct Case
    {
        const char* name;
        double frequency; // at the base rate of 48 kHz
        double minGain, maxGain;
    } cases[] = { { "1 kHz", 1000.0, 0.99, 1.01 }, { "15 kHz", 15000.0, 0.98, 1.02 } };
    for (const auto& c : cases)
    {
        TubePreamp::HalfBand up, down;
        double in = 0.0, out = 0.0;
        // Magnitudes at the tone and at its image (48 kHz - f) in the doubled-rate signal.
        double toneRe = 0.0, toneIm = 0.0, imageRe = 0.0, imageIm = 0.0;
        for (int n = 0; n < 48000; ++n)
        {
            const auto x = static_cast<float> (0.5 * std::sin (6.283185307179586 * c.frequency * n / 48000.0));
            float pair[2];
            up.upsample (x, pair[0], pair[1]);
            const float y = down.downsample (pair[0], pair[1]);
            if (n < 4800)
                continue;
            in += x * x;
            out += y * y;
            for (int j = 0; j < 2; ++j)
            {
                const double k = 2.0 * n + j;
                const double wt = 6.283185307179586 * c.frequency * k / 96000.0;
                const double wi = 6.283185307179586 * (48000.0 - c.frequency) * k / 96000.0;
                toneRe += pair[j] * std::cos (wt);
                toneIm += pair[j] * std::sin (wt);
                imageRe += pair[j] * std::cos (wi);
                imageIm += pair[j] * std::sin (wi);
            }
        }
        EXPECT_GT (std::sqrt (out / in), c.minGain) << c.name;
        EXPECT_LT (std::sqrt (out / in), c.maxGain) << c.name;
        const double rejectionDb = 20.0 * std::log10 (std::hypot (imageRe, imageIm) / std::hypot (toneRe, toneIm));
        EXPECT_LT (rejectionDb, c.frequency < 2000.0 ? -60.0 : -10.0) << c.name;
    }
}

namespace
{
// Both signs of every float whose bit pattern a span steps over, then `filler` until the count
// is one short of a multiple of four, so a run in lanes also meets its one-at-a-time tail.
struct BitSpan
{
    std::uint32_t from, to, step;
};

std::vector<float> floatsOverBitSpans (std::initializer_list<BitSpan> spans, float filler)
{
    std::vector<float> x;
    for (const auto& span : spans)
        for (std::uint64_t b = span.from; b < span.to; b += span.step)
            for (const std::uint32_t sign : { 0u, 0x80000000u })
            {
                const auto bits = static_cast<std::uint32_t> (b) | sign;
                float v;
                std::memcpy (&v, &bits, sizeof v);
                x.push_back (v);
            }
    while (x.size() % 4 != 3)
        x.push_back (filler);
    return x;
}
} // namespace

TEST (KorvalenRotor, StageTanhIsWithinAHalfUnitOfTheTrueValue)
{
    // Float bit patterns over every size the stage meets and beyond, both signs, stepped oddly so
    // every exponent and table entry is met; the count is left uneven so the tail runs too. The
    // true tanh is the library's in double; the stage's floats may lie at most 3e-8 from it, and
    // (past the smallest sizes, where 1 - t cancels) within about half a unit of its own size.
    const auto x = floatsOverBitSpans ({ { 0x30000000u, 0x42000000u, 997u } }, 0.25f); // 5e-10 .. 32
    auto y = x;
    TubePreamp::stageTanhs (y.data(), static_cast<int> (y.size()));
    double worst = 0.0, worstRelative = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double expected = std::tanh (static_cast<double> (x[i]));
        const double error = std::abs (y[i] - expected);
        worst = std::max (worst, error);
        if (std::abs (x[i]) > 0.01f)
            worstRelative = std::max (worstRelative, error / std::abs (expected));
        ASSERT_EQ (std::signbit (y[i]), std::signbit (x[i])) << x[i];
    }
    EXPECT_LT (worst, 3.0e-8);
    EXPECT_LT (worstRelative, 0.6 * std::numeric_limits<float>::epsilon());

    struct Case
    {
        float x, expected;
    } edges[] = { { 0.0f, 0.0f }, { -0.0f, -0.0f }, { 25.0f, 1.0f }, { -1.0e30f, -1.0f },
                  { std::numeric_limits<float>::infinity(), 1.0f }, { -std::numeric_limits<float>::infinity(), -1.0f } };
    for (const auto& c : edges)
    {
        float v = c.x;
        TubePreamp::stageTanhs (&v, 1);
        EXPECT_EQ (bitsOf (v), bitsOf (c.expected)) << "tanh " << c.x;
    }
}

TEST (KorvalenRotor, CabinetSoundsTheSameWhateverTheHostsBlockSizes)
{
    // One run in whole sub-blocks, others in the uneven pieces a host may hand over, with the
    // rotors ramping, the preamp driven and the microphones and mix gliding part of the way. At
    // a low rate the rotors turn furthest within a sub-block.
    for (const double fs : { 48000.0, 8000.0 })
    {
        const auto input = krvn::dsp::testing::noise (9600, 0.4f);
        const auto render = [&] (std::initializer_list<int> pattern) {
            RotorCabinet cabinet;
            cabinet.prepare (fs);
            RotorSettings settings;
            settings.drive = 0.7f;
            settings.room = 0.5f;
            cabinet.update (settings);
            cabinet.reset();
            settings.speedMode = 2;
            settings.hornMicAngle = 0.9f;
            settings.drumMicDistance = 80.0f;
            settings.mix = 0.6f;
            settings.drive = 1.0f;
            cabinet.update (settings);
            krvn::dsp::testing::Stereo out (input.size());
            size_t at = 0;
            for (auto p = pattern.begin(); at < input.size(); p = (p + 1 == pattern.end() ? pattern.begin() : p + 1))
            {
                const auto n = std::min (static_cast<size_t> (*p), input.size() - at);
                cabinet.process (input.left.data() + at, input.right.data() + at, out.left.data() + at, out.right.data() + at,
                                 static_cast<int> (n));
                at += n;
            }
            return out;
        };
        const auto whole = render ({ 32 });
        ASSERT_GT (krvn::dsp::testing::rms (whole.left, 4800, 9600), 0.01);
        for (const auto pattern : { std::initializer_list<int> { 1 }, { 3, 29 }, { 5, 7, 11, 13 }, { 31, 2 }, { 64, 6 } })
        {
            const auto pieces = render (pattern);
            for (size_t i = 0; i < input.size(); ++i)
            {
                ASSERT_EQ (pieces.left[i], whole.left[i]) << "sample " << i << " in pieces of " << *pattern.begin() << " at " << fs;
                ASSERT_EQ (pieces.right[i], whole.right[i]) << "sample " << i << " in pieces of " << *pattern.begin() << " at " << fs;
            }
        }
    }
}

TEST (KorvalenRotor, PairedPreampsGiveTheSamplesOfTwoSeparateOnes)
{
    // Two preamps apart in everything: one on noise with its drive gliding from light to full,
    // working in place as the cabinet runs it, the other hot on a sine that comes and goes, so
    // its sag rises and falls. Sub-blocks of every length from 1 to 32 and back down, so that
    // each call starts from the state the last one left.
    const double fs = 48000.0;
    constexpr int lengths = 32;
    constexpr int total = lengths * (lengths + 1); // 1 + 2 + ... + 32, twice
    const auto inputA = noise (total, 0.6f, 7u).left;
    auto inputB = sine (total, 2100.0, fs, 0.9f).left;
    for (int i = 0; i < total; ++i)
        if ((i / 150) % 2 == 1)
            inputB[(size_t) i] *= 0.02f;
    const auto light = TubePreamp::computeCurve (0.1f), full = TubePreamp::computeCurve (1.0f), hot = TubePreamp::computeCurve (0.8f);
    std::vector<float> inputGainA (total), outputGainA (total), inputGainB (total, hot.inputGain), outputGainB (total, hot.outputGain);
    for (int i = 0; i < total; ++i)
    {
        const float t = static_cast<float> (i) / (total - 1);
        inputGainA[(size_t) i] = light.inputGain + t * (full.inputGain - light.inputGain);
        outputGainA[(size_t) i] = light.outputGain + t * (full.outputGain - light.outputGain);
    }

    TubePreamp aloneA, aloneB, pairedA, pairedB;
    for (auto* preamp : { &aloneA, &aloneB, &pairedA, &pairedB })
        preamp->prepare (fs);
    std::vector<float> aloneOutA (total), aloneOutB (total), pairedOutB (total);
    auto pairedInPlaceA = inputA;
    int at = 0;
    for (int step = 0; step < 2 * lengths; ++step)
    {
        const int count = step < lengths ? step + 1 : 2 * lengths - step;
        aloneA.process (inputA.data() + at, aloneOutA.data() + at, inputGainA.data() + at, outputGainA.data() + at, count);
        aloneB.process (inputB.data() + at, aloneOutB.data() + at, inputGainB.data() + at, outputGainB.data() + at, count);
        TubePreamp::processPair (pairedA, { pairedInPlaceA.data() + at, pairedInPlaceA.data() + at, inputGainA.data() + at, outputGainA.data() + at },
                                 pairedB, { inputB.data() + at, pairedOutB.data() + at, inputGainB.data() + at, outputGainB.data() + at },
                                 count);
        at += count;
    }
    ASSERT_EQ (at, total);
    ASSERT_GT (rms (aloneOutA, 0, total), 0.05);
    ASSERT_GT (rms (aloneOutB, 0, total), 0.05);

    int differing = 0;
    for (size_t i = 0; i < static_cast<size_t> (total); ++i)
        if (bitsOf (pairedInPlaceA[i]) != bitsOf (aloneOutA[i]) || bitsOf (pairedOutB[i]) != bitsOf (aloneOutB[i]))
            if (++differing <= 5)
                ADD_FAILURE() << "sample " << i << ": paired " << pairedInPlaceA[i] << ", " << pairedOutB[i] << "; alone "
                              << aloneOutA[i] << ", " << aloneOutB[i];
    EXPECT_EQ (differing, 0);
}

TEST (KorvalenRotor, CabinetKeepsAOneUnitChangeOfItsInputAsSmall)
{
    // The same noise twice, the second time every sample moved one unit in the last place (up on
    // the left, down on the right). Worked exactly, the cabinet's gains (none past +9 dB, about 3)
    // would move its output by at most 3 x 2^-23 of the signal's size, -128 dB. What a float
    // working adds is its roundings: half a unit each, about a hundred on a sample's way through,
    // different in the two runs, so in all sqrt (2 x 100) x 2^-24 x 3, about -112 dB. A filter
    // state that rounds in floats where its poles sit close to one amplifies its roundings by
    // 60 dB or more, and the two runs then part at -80 to -90 dB. The room stays out: its lines
    // are a reverberator of their own.
    struct Case
    {
        const char* name;
        double sampleRate;
        float drive, balance;
        int speedMode;
        float hornMicAngle, drumMicDistance;
    } cases[] = { { "both rotors, light drive", 48000.0, 0.3f, 0.0f, 0, 0.5f, 35.0f },
                  { "horn alone, full drive, fast", 48000.0, 1.0f, -1.0f, 2, 0.9f, 35.0f },
                  { "drum alone, stopped", 48000.0, 0.6f, 1.0f, 1, 0.5f, 80.0f },
                  { "both rotors at 96 kHz", 96000.0, 0.6f, 0.0f, 0, 0.2f, 10.0f } };
    for (const auto& c : cases)
    {
        const auto samples = static_cast<size_t> (2.0 * c.sampleRate);
        const auto input = noise (samples, 0.25f, 3u);
        auto moved = input;
        for (size_t i = 0; i < samples; ++i)
        {
            moved.left[i] = std::nextafter (moved.left[i], 1.0f);
            moved.right[i] = std::nextafter (moved.right[i], -1.0f);
        }
        const auto render = [&] (const Stereo& in) {
            RotorCabinet cabinet;
            cabinet.prepare (c.sampleRate);
            RotorSettings settings;
            settings.room = 0.0f;
            settings.drive = c.drive;
            settings.balance = c.balance;
            settings.speedMode = c.speedMode;
            settings.hornMicAngle = c.hornMicAngle;
            settings.drumMicDistance = c.drumMicDistance;
            cabinet.update (settings);
            cabinet.reset();
            Stereo out (samples);
            for (size_t at = 0; at < samples; at += 32)
                cabinet.process (in.left.data() + at, in.right.data() + at, out.left.data() + at, out.right.data() + at, 32);
            return out;
        };
        const auto a = render (input), b = render (moved);
        double difference = 0.0, power = 0.0;
        // After the first half second, once the filters and the lines have filled.
        const auto add = [&] (const std::vector<float>& x, const std::vector<float>& y) {
            for (size_t i = samples / 4; i < samples; ++i)
            {
                difference += (static_cast<double> (x[i]) - y[i]) * (static_cast<double> (x[i]) - y[i]);
                power += static_cast<double> (x[i]) * x[i];
            }
        };
        add (a.left, b.left);
        add (a.right, b.right);
        ASSERT_GT (power, 0.0) << c.name;
        EXPECT_LT (10.0 * std::log10 (std::max (difference, 1.0e-300) / power), -110.0) << c.name;
    }
}
