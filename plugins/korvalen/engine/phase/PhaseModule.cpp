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
    Plan plan;
    if (begin (plan, n, context, settings, weightStart, weightEnd))
        render (plan, left, right, n, weightStart, weightEnd);
}

bool PhaseModule::begin (Plan& plan, int n, const ModuleContext& context, const SoundSettings& settings, float weightStart,
                         float weightEnd, const PhaseModule* sister)
{
    if (weightStart <= 0.0f && weightEnd <= 0.0f)
    {
        if (! asleep)
        {
            reset();
            asleep = true;
        }
        return false;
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
    const float maxStep = 0.02f * static_cast<float> (n) / 32.0f;

    const bool sameSweep = sister != nullptr && sister->sweepCycles == cycles && sister->sweepOffset == offset;
    sweepCycles = cycles;
    sweepOffset = offset;
    for (int c = 0; c < 2; ++c)
    {
        auto& ch = channels[c];
        const double phase = cycles + 0.25 * c;
        const float target = sameSweep ? sister->sweepTargets[c]
                                       : std::clamp (static_cast<float> (0.5 - 0.5 * std::cos (2.0 * pi * (phase - std::floor (phase)))) + offset,
                                                     0.0f, 1.0f);
        sweepTargets[c] = target;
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
    // A curve the sister's channel holds for the same sweep is the same value.
    const bool sameRate = sister != nullptr && sister->sampleRate == sampleRate;
    const auto lookUp = [sameRate] (Memo<float>& memo, const Memo<float>* sisters, float sweep, auto curve) {
        return memo (sweep, [&] { return sameRate && sisters->lastArgument == sweep ? sisters->value : curve (sweep); });
    };
    for (int c = 0; c < 2; ++c)
    {
        auto& ch = channels[c];
        const Channel* const hers = sister != nullptr ? &sister->channels[c] : nullptr;
        // The start first: it is the last block's end, which the memo still holds.
        if (phaserHeard)
        {
            const Memo<float>* sisters = hers != nullptr ? &hers->coefficients : nullptr;
            ch.coefficientStart = lookUp (ch.coefficients, sisters, ch.sweepStart, coefficientAt);
            ch.coefficientEnd = lookUp (ch.coefficients, sisters, ch.sweep, coefficientAt);
        }
        if (flangerHeard)
        {
            const Memo<float>* sisters = hers != nullptr ? &hers->flangerDelays : nullptr;
            ch.flangerStart = lookUp (ch.flangerDelays, sisters, ch.sweepStart, flangerAt);
            ch.flangerEnd = lookUp (ch.flangerDelays, sisters, ch.sweep, flangerAt);
        }
    }

    plan.ks = ks;
    plan.ke = ke;
    plan.phaserFeedback = std::min (0.65f * g + 0.28f * v, 0.93f);
    plan.flangerFeedback = std::min (0.6f * g + 0.3f * v, 0.93f);
    plan.wetAmount = std::min (1.6f * g, 1.0f);
    plan.flangerHeard = flangerHeard;
    return true;
}

namespace
{
__m128 pair (float l, float r) noexcept { return _mm_unpacklo_ps (_mm_set_ss (l), _mm_set_ss (r)); }
float lane1 (__m128 v) noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, 1)); }
} // namespace

inline __attribute__ ((always_inline)) __m128 PhaseModule::Lanes::step (__m128 input, float h) noexcept
{
    const __m128 k = coefficientStart + coefficientSlope * h;
    const __m128 kk = k * k;
    // Each sample waits on the last one's output through the feedback, so what sets the pace is
    // the chain of dependent products and sums from the feedback to the output. Two stages at a
    // time it halves: the second of a pair gives k (k u + s1) + s2 = k² u + (k s1 + s2), one
    // product and one sum after its input u. The feedback reaches the first pair's output the
    // same way, k² (x + f feedback) = k² x + (k² f) feedback, the terms without it worked out
    // beside the chain.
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
    return u;
}

void PhaseModule::render (const Plan& plan, float* left, float* right, int n, float weightStart, float weightEnd)
{
    const float ks = plan.ks, ke = plan.ke;
    const float invN = 1.0f / static_cast<float> (n);
    // Both channels run as lanes 0 and 1 of one vector, each lane through its own channel's
    // operations in their order: the six all-passes wait on one another sample after sample,
    // and two channels side by side wait once. The sweep and the weights are the channels' own
    // at each sample, the kind fade shared; the flanger's lines read one by one.
    auto& first = channels[0];
    auto& second = channels[1];
    Lanes lanes;
    lanes.coefficientStart = pair (first.coefficientStart, second.coefficientStart);
    lanes.coefficientSlope = pair (first.coefficientEnd - first.coefficientStart, second.coefficientEnd - second.coefficientStart);
    lanes.phaserFeedback = _mm_set1_ps (plan.phaserFeedback);
    for (int q = 0; q < 6; ++q)
        lanes.allPass[q] = pair (first.allPass[q], second.allPass[q]);
    lanes.feedback = pair (first.feedback, second.feedback);
    if (! plan.flangerHeard)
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
            sum = (lanes.step (input, h) + input) * (1.0f - z) * 0.5f;
        const float inL = left[i], inR = right[i];
        if (z > 0.0f)
        {
            const float delayL = first.flangerStart + (first.flangerEnd - first.flangerStart) * h + 2.0f;
            const float delayR = second.flangerStart + (second.flangerEnd - second.flangerStart) * h + 2.0f;
            const float rL = first.line.readCubic (delayL);
            const float rR = second.line.readCubic (delayR);
            first.line.write (inL + plan.flangerFeedback * rL);
            second.line.write (inR + plan.flangerFeedback * rR);
            sum += 0.6f * z * (pair (rL, rR) + input);
        }
        else if (plan.flangerHeard)
        {
            first.line.write (inL);
            second.line.write (inR);
        }
        const float w = weightAt (weightStart, weightEnd, i, n);
        const __m128 out = input + w * plan.wetAmount * (sum - input);
        left[i] = _mm_cvtss_f32 (out);
        right[i] = lane1 (out);
    }
    for (int q = 0; q < 6; ++q)
    {
        first.allPass[q] = _mm_cvtss_f32 (lanes.allPass[q]);
        second.allPass[q] = lane1 (lanes.allPass[q]);
    }
    first.feedback = _mm_cvtss_f32 (lanes.feedback);
    second.feedback = lane1 (lanes.feedback);
}

void PhaseModule::processPair (PhaseModule& a, const ModuleRun& runA, PhaseModule& b, const ModuleRun& runB, int n,
                               const ModuleContext& context)
{
    Plan planA, planB;
    const bool awakeA = a.begin (planA, n, context, runA.settings, runA.weightStart, runA.weightEnd);
    const bool awakeB = b.begin (planB, n, context, runB.settings, runB.weightStart, runB.weightEnd, awakeA ? &a : nullptr);
    // A block that hears the flanger, in either, goes in turn. Otherwise the kind fade stands at
    // the phaser (ks = ke = 0): z is 0 throughout and the phaser's share (1 - z) / 2 is 1/2.
    if (! (awakeA && awakeB) || planA.flangerHeard || planB.flangerHeard)
    {
        if (awakeA)
            a.render (planA, runA.left, runA.right, n, runA.weightStart, runA.weightEnd);
        if (awakeB)
            b.render (planB, runB.left, runB.right, n, runB.weightStart, runB.weightEnd);
        return;
    }

    // Lanes 0 and 1 are a's channels, 2 and 3 b's.
    Channel* const ch[4] = { &a.channels[0], &a.channels[1], &b.channels[0], &b.channels[1] };
    const auto gather = [&ch] (auto value) {
        return _mm_setr_ps (value (*ch[0]), value (*ch[1]), value (*ch[2]), value (*ch[3]));
    };
    const auto scatter = [&ch] (__m128 v, auto place) {
        alignas (16) float f[4];
        _mm_store_ps (f, v);
        for (int c = 0; c < 4; ++c)
            place (*ch[c]) = f[c];
    };
    Lanes lanes;
    lanes.coefficientStart = gather ([] (const Channel& c) { return c.coefficientStart; });
    lanes.coefficientSlope = gather ([] (const Channel& c) { return c.coefficientEnd - c.coefficientStart; });
    lanes.phaserFeedback = _mm_setr_ps (planA.phaserFeedback, planA.phaserFeedback, planB.phaserFeedback, planB.phaserFeedback);
    for (int q = 0; q < 6; ++q)
        lanes.allPass[q] = gather ([q] (const Channel& c) { return c.allPass[q]; });
    lanes.feedback = gather ([] (const Channel& c) { return c.feedback; });
    ch[0]->line.writeRun (runA.left, n);
    ch[1]->line.writeRun (runA.right, n);
    ch[2]->line.writeRun (runB.left, n);
    ch[3]->line.writeRun (runB.right, n);

    const float invN = 1.0f / static_cast<float> (n);
    for (int i = 0; i < n; ++i)
    {
        const float h = static_cast<float> (i) * invN;
        const __m128 input = _mm_setr_ps (runA.left[i], runA.right[i], runB.left[i], runB.right[i]);
        const __m128 sum = (lanes.step (input, h) + input) * 0.5f;
        const float wetA = weightAt (runA.weightStart, runA.weightEnd, i, n) * planA.wetAmount;
        const float wetB = weightAt (runB.weightStart, runB.weightEnd, i, n) * planB.wetAmount;
        alignas (16) float out[4];
        _mm_store_ps (out, input + _mm_setr_ps (wetA, wetA, wetB, wetB) * (sum - input));
        runA.left[i] = out[0];
        runA.right[i] = out[1];
        runB.left[i] = out[2];
        runB.right[i] = out[3];
    }
    for (int q = 0; q < 6; ++q)
        scatter (lanes.allPass[q], [q] (Channel& c) -> float& { return c.allPass[q]; });
    scatter (lanes.feedback, [] (Channel& c) -> float& { return c.feedback; });
}

} // namespace krvn::dsp
