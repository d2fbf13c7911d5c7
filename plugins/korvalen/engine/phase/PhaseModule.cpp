#include "plugins/korvalen/engine/phase/PhaseModule.h"

#include "plugins/korvalen/engine/dsp/BarRates.h"
#include "plugins/korvalen/engine/dsp/FilterDesign.h"
#include "plugins/korvalen/engine/dsp/KindFade.h"
#include "plugins/korvalen/engine/dsp/Random.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <xmmintrin.h>

namespace krvn::dsp
{
void PhaseModule::Channel::clear() noexcept
{
    std::fill (std::begin (allPass), std::end (allPass), 0.0f);
    feedback = 0.0f;
    coefficientStart = coefficientEnd = 0.0f;
    line.clear();
    flangerStart = flangerEnd = 0.0f;
    sweep = sweepStart = 0.0f;
}

void PhaseModule::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    for (auto& ch : channels)
    {
        ch.line.setMinimumLength (static_cast<int> (0.02 * sampleRate) + 8);
        ch.coefficients.forget();
        ch.flangerDelays.forget();
    }
    reset();
}

void PhaseModule::reset()
{
    for (auto& ch : channels)
        ch.clear();
    smoothedKind = -1.0f;
    displayValue = 0.0f;
}

void PhaseModule::process (float* left, float* right, int n, const ModuleContext& context,
                           const SoundSettings& settings, float weightStart, float weightEnd)
{
    if (weightStart <= 0.0f && weightEnd <= 0.0f)
    {
        if (! asleep)
        {
            reset();
            asleep = true;
        }
        return;
    }
    const bool fresh = asleep || smoothedKind < 0.0f;
    asleep = false;

    const double fs = sampleRate;
    const float g = settings.phaseDepth;
    const float v = context.kaputt;
    const float a = context.accidentIntensity;

    const auto kindTarget = static_cast<float> (std::clamp (settings.phaseType, 0, 1));
    const float ks = fresh ? kindTarget : smoothedKind;
    smoothedKind = fresh ? kindTarget : slew (smoothedKind, kindTarget, static_cast<float> (n / (0.05 * fs)));
    const float ke = smoothedKind;

    const auto seed = static_cast<std::uint32_t> (context.seed);
    const float offset = 0.25f * v * valueNoise (0.9 * context.seconds, seed ^ 0xA1u)
                         + 0.4f * a * (2.0f * hash01 (makeKey (context.eventNumber, context.seed, 0xA2u)) - 1.0f);

    const double cycles = context.beatPosition / std::max (sweepPeriodBeats (context.beatsPerBar, settings.phaseRate), 0.25);
    const float phaserFeedback = std::min (0.65f * g + 0.28f * v, 0.93f);
    const float flangerFeedback = std::min (0.6f * g + 0.3f * v, 0.93f);
    const float wetAmount = std::min (1.6f * g, 1.0f);
    const float maxStep = 0.02f * static_cast<float> (n) / 32.0f;

    for (int c = 0; c < 2; ++c)
    {
        auto& ch = channels[c];
        const double phase = cycles + 0.25 * c;
        const float target = std::clamp (static_cast<float> (0.5 - 0.5 * std::cos (2.0 * pi * (phase - std::floor (phase)))) + offset,
                                         0.0f, 1.0f);
        const float sweepBefore = ch.sweep;
        ch.sweep = fresh ? target : slew (ch.sweep, target, maxStep);
        ch.sweepStart = fresh ? ch.sweep : sweepBefore;
    }
    displayValue = channels[0].sweep;

    // The kind fade runs from ks to ke, both within 0..1: a block whose ends both sit at one kind
    // never hears the other, whose curves then wait for a block that does. They are functions of
    // the sweep alone, so a block takes the same values whenever they are worked out.
    const bool phaserHeard = ks < 1.0f || ke < 1.0f;
    const bool flangerHeard = ks > 0.0f || ke > 0.0f;
    const auto coefficientAt = [fs] (float sweep) {
        const double frequency = std::min (0.45 * fs, 180.0 * std::pow (23.333334, static_cast<double> (sweep)));
        const double t = std::tan (pi * frequency / fs);
        return static_cast<float> ((t - 1.0) / (t + 1.0));
    };
    const auto flangerAt = [fs] (float sweep) {
        return static_cast<float> (std::pow (17.5, static_cast<double> (sweep)) * 0.4 * 0.001 * fs);
    };
    for (auto& ch : channels)
    {
        // The start first: it is the last block's end, which the memo still holds.
        if (phaserHeard)
        {
            ch.coefficientStart = ch.coefficients (ch.sweepStart, [&] { return coefficientAt (ch.sweepStart); });
            ch.coefficientEnd = ch.coefficients (ch.sweep, [&] { return coefficientAt (ch.sweep); });
        }
        if (flangerHeard)
        {
            ch.flangerStart = ch.flangerDelays (ch.sweepStart, [&] { return flangerAt (ch.sweepStart); });
            ch.flangerEnd = ch.flangerDelays (ch.sweep, [&] { return flangerAt (ch.sweep); });
        }
    }

    const float invN = 1.0f / static_cast<float> (n);
    // Both channels run as lanes 0 and 1 of one vector, each lane through its own channel's
    // operations in their order: the six all-passes wait on one another sample after sample,
    // and two channels side by side wait once. The sweep and the weights are the channels' own
    // at each sample, the kind fade shared; the flanger's lines read one by one.
    auto& first = channels[0];
    auto& second = channels[1];
    const auto pair = [] (float l, float r) { return _mm_unpacklo_ps (_mm_set_ss (l), _mm_set_ss (r)); };
    const auto lane1 = [] (__m128 v) { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, 1)); };
    const __m128 coefficientStart = pair (first.coefficientStart, second.coefficientStart);
    const __m128 coefficientSlope = pair (first.coefficientEnd - first.coefficientStart, second.coefficientEnd - second.coefficientStart);
    __m128 allPass[6];
    for (int q = 0; q < 6; ++q)
        allPass[q] = pair (first.allPass[q], second.allPass[q]);
    __m128 feedback = pair (first.feedback, second.feedback);
    if (! flangerHeard)
    {
        // Unread this block, the lines take it whole.
        first.line.writeRun (left, n);
        second.line.writeRun (right, n);
    }
    for (int i = 0; i < n; ++i)
    {
        const float h = static_cast<float> (i) * invN;
        const __m128 input = pair (left[i], right[i]);
        const float z = ks + (ke - ks) * h;
        __m128 sum = _mm_setzero_ps();
        if (z < 1.0f)
        {
            const __m128 k = coefficientStart + coefficientSlope * h;
            const __m128 kk = k * k;
            // Each sample waits on the last one's output through the feedback, so what sets the
            // pace is the chain of dependent products and sums from the feedback to the output.
            // Two stages at a time it halves: the second of a pair gives k (k u + s1) + s2
            // = k² u + (k s1 + s2), one product and one sum after its input u. The feedback
            // reaches the first pair's output the same way, k² (x + f feedback) = k² x + (k² f)
            // feedback, the terms without it worked out beside the chain.
            const __m128 u0 = input + phaserFeedback * feedback;
            __m128 u = u0;
            for (int q = 0; q < 6; q += 2)
            {
                const __m128 rest = k * allPass[q] + allPass[q + 1];
                const __m128 second = q == 0 ? (kk * phaserFeedback) * feedback + (kk * input + rest) : kk * u + rest;
                const __m128 first = k * u + allPass[q];
                allPass[q] = u - k * first;
                allPass[q + 1] = first - k * second;
                u = second;
            }
            feedback = u;
            sum = (u + input) * (1.0f - z) * 0.5f;
        }
        const float inL = left[i], inR = right[i];
        if (z > 0.0f)
        {
            const float delayL = first.flangerStart + (first.flangerEnd - first.flangerStart) * h + 2.0f;
            const float delayR = second.flangerStart + (second.flangerEnd - second.flangerStart) * h + 2.0f;
            const float rL = first.line.readCubic (delayL);
            const float rR = second.line.readCubic (delayR);
            first.line.write (inL + flangerFeedback * rL);
            second.line.write (inR + flangerFeedback * rR);
            sum += 0.6f * z * (pair (rL, rR) + input);
        }
        else if (flangerHeard)
        {
            first.line.write (inL);
            second.line.write (inR);
        }
        const float w = weightAt (weightStart, weightEnd, i, n);
        const __m128 out = input + w * wetAmount * (sum - input);
        left[i] = _mm_cvtss_f32 (out);
        right[i] = lane1 (out);
    }
    for (int q = 0; q < 6; ++q)
    {
        first.allPass[q] = _mm_cvtss_f32 (allPass[q]);
        second.allPass[q] = lane1 (allPass[q]);
    }
    first.feedback = _mm_cvtss_f32 (feedback);
    second.feedback = lane1 (feedback);
}

} // namespace krvn::dsp
