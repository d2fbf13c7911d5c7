#include "plugins/korvalen/engine/rotor/TubePreamp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using krvn::dsp::TubePreamp;

namespace
{
// The preamp worked sample by sample in long double, with every coefficient designed in long
// double: the stage as written, without the roundings of floats.
using Real = long double;

struct ReferenceHalfBand
{
    Real a[3] {}, b[3] {}, previousB = 0.0L;

    static Real chain (Real x, Real (&state)[3], const float (&k)[3])
    {
        for (int i = 0; i < 3; ++i)
        {
            const Real y = k[i] * x + state[i];
            state[i] = x - k[i] * y;
            x = y;
        }
        return x;
    }

    void upsample (Real x, Real& first, Real& second)
    {
        first = chain (x, a, TubePreamp::HalfBand::branchA);
        second = chain (x, b, TubePreamp::HalfBand::branchB);
    }

    Real downsample (Real first, Real second)
    {
        const Real out = 0.5L * (chain (first, a, TubePreamp::HalfBand::branchA) + previousB);
        previousB = chain (second, b, TubePreamp::HalfBand::branchB);
        return out;
    }
};

struct ReferencePreamp
{
    ReferenceHalfBand up1, up2a, up2b, down2a, down2b, down1;
    Real b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0, s1 = 0, s2 = 0;
    Real low = 0, lowCoefficient = 0, envelope = 0, attack = 0, release = 0;

    explicit ReferencePreamp (double sampleRate)
    {
        const Real fs4 = 4.0L * sampleRate;
        const Real pi = 3.14159265358979323846264338327950288L;
        // 25 Hz high-pass, Q 0.6.
        const Real w = 2.0L * pi * 25.0L / fs4;
        const Real cw = std::cos (w), alpha = std::sin (w) / (2.0L * 0.6L);
        const Real a0 = 1.0L + alpha;
        b0 = (1.0L + cw) * 0.5L / a0;
        b1 = -(1.0L + cw) / a0;
        b2 = b0;
        a1 = -2.0L * cw / a0;
        a2 = (1.0L - alpha) / a0;
        lowCoefficient = 1.0L - std::exp (-2.0L * pi * 110.0L / fs4);
        attack = 1.0L - std::exp (-1.0L / (0.01L * fs4));
        release = 1.0L - std::exp (-1.0L / (0.15L * fs4));
    }

    Real highPass (Real x)
    {
        const Real y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    // One sample at four times the rate after the curve: the sag, then the lows clipped softer.
    Real sag (Real curved, Real outputGain)
    {
        const Real drive = highPass (curved - std::tanh (static_cast<Real> (0.08f))) * outputGain;
        const Real k = 1.0L - 0.3L * envelope;
        const Real level = k * std::tanh (std::abs (drive) / k);
        envelope += (level - envelope) * (level > envelope ? attack : release);
        const Real m = std::copysign (level, drive);
        low += (m - low) * lowCoefficient;
        const Real lows = 1.6L * low;
        return m - low + std::tanh (lows) / 1.6L;
    }

    Real process (Real x, Real inputGain, Real outputGain)
    {
        Real u[2], s[4];
        up1.upsample (x, u[0], u[1]);
        up2a.upsample (u[0], s[0], s[1]);
        up2b.upsample (u[1], s[2], s[3]);
        for (Real& v : s)
            v = sag (std::tanh (v * inputGain + static_cast<Real> (0.08f)), outputGain);
        return down1.downsample (down2a.downsample (s[0], s[1]), down2b.downsample (s[2], s[3]));
    }
};
} // namespace

// The preamp's rounding stays far below what anyone could hear: against the long-double working
// of the same stage, over noise and over a low hum with noise, at light and full drive, its error
// stays under -120 dB of its output. (Worked in floats, the 25 Hz high-pass's poles lie so close to
// one that its rounding alone once came to about -55 dB.)
TEST (KorvalenRotor, PreampRoundsFarBelowItsSignal)
{
    struct Case
    {
        const char* name;
        float drive;
        double noise, hum; // amplitudes of white noise and of a 40 Hz sine
    } cases[] = { { "noise, light drive", 0.3f, 0.3, 0.0 },
                  { "noise, full drive", 1.0f, 0.3, 0.0 },
                  { "hum and noise, light drive", 0.3f, 0.05, 0.5 },
                  { "quiet noise, full drive", 1.0f, 0.01, 0.0 } };
    constexpr double fs = 48000.0;
    for (const auto& c : cases)
    {
        const auto curve = TubePreamp::computeCurve (c.drive);
        TubePreamp preamp;
        preamp.prepare (fs);
        ReferencePreamp reference (fs);
        std::mt19937 random (5);
        std::uniform_real_distribution<double> uniform (-1.0, 1.0);
        double error = 0.0, power = 0.0;
        float in[32], out[32], inputGains[32], outputGains[32];
        std::fill (std::begin (inputGains), std::end (inputGains), curve.inputGain);
        std::fill (std::begin (outputGains), std::end (outputGains), curve.outputGain);
        int n = 0;
        for (int block = 0; block < 3000; ++block)
        {
            for (float& x : in)
            {
                x = static_cast<float> (c.noise * uniform (random) + c.hum * std::sin (6.283185307179586 * 40.0 * n / fs));
                ++n;
            }
            preamp.process (in, out, inputGains, outputGains, 32);
            for (int i = 0; i < 32; ++i)
            {
                const Real expected = reference.process (in[i], curve.inputGain, curve.outputGain);
                if (block < 300)
                    continue;
                error += static_cast<double> ((out[i] - expected) * (out[i] - expected));
                power += static_cast<double> (expected * expected);
            }
        }
        const double errorDb = 10.0 * std::log10 (error / power);
        EXPECT_LT (errorDb, -120.0) << c.name;
    }
}
