#pragma once

#include "plugins/korvalen/engine/dsp/Biquad.h"

#include <optional>

namespace krvn::dsp
{

// Tube-style stage run at four times the sample rate through polyphase half-band all-pass pairs.
class TubePreamp
{
public:
    struct Curve
    {
        float inputGain, outputGain, makeUp;
    };
    // The static curve for a drive 0..1; the make-up keeps sines of 0.3 and 0.6 about as loud.
    static Curve computeCurve (float drive);
    // The same curve with every tanh from the library: what computeCurve gives, by definition.
    static Curve computeCurveWithLibrary (float drive);
    // The curve from curveTanhs where the make-up is sure to round to the library's float; empty
    // where it might not (rarely), and computeCurve then asks the library.
    static std::optional<Curve> computeCurveWithOwnTanh (float drive) noexcept;
    // tanh of n doubles in place, within a few units in the last place of the true values up to
    // |x| = 20 and exactly +-1 past it.
    static void curveTanhs (double* x, int n) noexcept;

    // The tanh the stage's curve and its lows' clipping take, n at a time in place: worked in
    // double and rounded once, within 3e-8 of the true tanh, and each value the same whatever
    // its place among the n.
    static void stageTanhs (float* x, int n) noexcept;

    static constexpr int maxBlock = 32;

    // sampleRate is the base rate; the stage itself runs at four times it.
    void prepare (double sampleRate);
    void reset() noexcept;
    // count (at most maxBlock) base-rate samples, each with its own input and output gain.
    void process (const float* in, float* out, const float* inputGains, const float* outputGains, int count) noexcept;

    // One preamp's share of processPair: where its sub-block comes from and goes, with its gains.
    struct Block
    {
        const float* in;
        float* out;
        const float* inputGains;
        const float* outputGains;
    };
    // Two preamps' sub-blocks of the same length side by side: the very samples and states of
    // a.process and b.process, the two sags' chains of dependent steps as the lanes of one, so
    // that both go at the pace of one. The two must be different preamps.
    static void processPair (TubePreamp& a, const Block& blockA, TubePreamp& b, const Block& blockB, int count) noexcept;

    // Polyphase half-band: two branches of three first-order all-passes.
    struct HalfBand
    {
        static constexpr float branchA[3] = { 0.05421752f, 0.38308734f, 0.74872094f };
        static constexpr float branchB[3] = { 0.19679797f, 0.57313639f, 0.91429371f };

        float stateA[3] {}, stateB[3] {};
        float previousB = 0.0f;

        // One input sample gives two output samples at twice the rate.
        void upsample (float x, float& first, float& second) noexcept;
        // Two input samples at twice the rate give one output sample.
        float downsample (float first, float second) noexcept;
        void clear() noexcept;
    };

private:
    // One sub-block in flight: the states in registers, the stream at four times the rate.
    class Run;
    // The sag's steps, of one preamp or two side by side.
    struct SagLanes;

    HalfBand up1, up2a, up2b, down2a, down2b, down1;
    // In double: its poles at four times the rate lie so close to one that a float's rounding
    // comes to about -55 dB of the signal.
    PreciseBiquad highPass;
    float lowState = 0.0f, lowCoefficient = 0.0f;
    // The envelope env as the divisor k = 1 - 0.3 env it sets, and k as the fraction top / bottom
    // the next step divides by (the same k to the last few bits, worked from the last step's t).
    double divisor = 1.0, divisorTop = 1.0, divisorBottom = 1.0;
    float attack = 0.0f, release = 0.0f;
    float tanhOffset = 0.0f;
};

} // namespace krvn::dsp
