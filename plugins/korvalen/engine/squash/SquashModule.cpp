/*
 * Compresses a stereo block in place and adds tube-like saturation, a DC filter and automatic
 * make-up gain. Both process calls hand their work to SideBySide. For each block, begin turns the
 * settings into a Design and a Plan, or reports that the module sleeps; render then needs that
 * Plan and the stored Design. The detector follows the louder channel and yields one reduction in
 * dB for both sides, which becomes a gain, feeds the shaper and is finally blended with the dry
 * signal. Reduction, filter states and auto-gain powers carry over from block to block.
 */
#include "plugins/korvalen/engine/squash/SquashModule.h"

#include "plugins/korvalen/engine/dsp/FilterDesign.h"
#include "plugins/korvalen/engine/dsp/KindFade.h"
#include "plugins/korvalen/engine/dsp/RunLanes.h"
#include "shared/effects/LibraryFloats.h"

#include <algorithm>
#include <cmath>

namespace krvn::dsp
{
namespace
{
// Opto, FET, Tube
constexpr float ratioBaseTable[3] = { 2.0f, 2.0f, 1.5f };
constexpr float ratioPerAmountTable[3] = { 5.0f, 18.0f, 7.0f };
constexpr float kneeTable[3] = { 12.0f, 4.0f, 18.0f };
// Times in milliseconds: the smooth tables hold for pump 0, the pumping ones for pump 1, and
// design goes linearly between them.
constexpr float attackSmoothTable[3] = { 12.0f, 3.0f, 18.0f };
constexpr float attackPumpingTable[3] = { 4.0f, 0.08f, 6.0f };
constexpr float releaseSmoothTable[3] = { 500.0f, 300.0f, 450.0f };
constexpr float releasePumpingTable[3] = { 90.0f, 35.0f, 120.0f };
constexpr float driveTable[3] = { 0.0f, 6.0f, 9.0f };
constexpr float biasTable[3] = { 0.0f, 0.0f, 0.3f };

// The share of the remaining gap a one-pole follower closes per sample, so that about 63 % is
// closed after the given time. 5 ms at 48 kHz is 240 samples and gives about 0.00416.
float msCoefficient (double fs, double ms) { return static_cast<float> (1.0 - std::exp (-1.0 / (ms * 0.001 * fs))); }
} // namespace

// Works out everything that depends on the settings but not on the sample rate, so a design
// outlives a change of rate. The kind k may lie between two whole kinds while it glides.
SquashModule::Design SquashModule::design (float k, float a, float p, float v) noexcept
{
    Design d {};
    // FET at full amount: 2 + 18 = 20, and kaputt 1 raises it to 50.
    d.ratio = kindLookup (ratioBaseTable, k) + kindLookup (ratioPerAmountTable, k) * a + 30.0f * v;
    // Decibels of reduction per decibel above the threshold: ratio 20 gives 0.95.
    d.slope = 1.0f - 1.0f / d.ratio;
    const float attackSmooth = kindLookup (attackSmoothTable, k);
    d.attackMs = (1.0f - 0.7f * v) * (attackSmooth + (kindLookup (attackPumpingTable, k) - attackSmooth) * p);
    const float releaseSmooth = kindLookup (releaseSmoothTable, k);
    d.releaseMs = (1.0f - 0.5f * v) * (releaseSmooth + (kindLookup (releasePumpingTable, k) - releaseSmooth) * p);
    // Opto recovers from deep reduction 2.5 times slower.
    d.slowReleaseMs = (1.0f + 1.5f * std::clamp (1.0f - k, 0.0f, 1.0f)) * d.releaseMs;
    d.thresholdDb = -8.0f - 30.0f * a - 8.0f * v;
    d.kneeDb = kindLookup (kneeTable, k);
    // Amount 0 keeps 30 % of the kind's drive. FET then has 1.8 dB, which makes the saturation mix
    // 0.3; from 6 dB on, only the shaped signal is heard.
    d.driveDb = kindLookup (driveTable, k) * (0.3f + 0.7f * a) + 10.0f * v;
    d.saturationMix = std::clamp (d.driveDb / 6.0f, 0.0f, 1.0f);
    d.bias = kindLookup (biasTable, k);
    d.tubeFactor = std::clamp (k - 1.0f, 0.0f, 1.0f);
    return d;
}

// The two branches meet at the knee's upper end: there into equals kneeDb, so the parabola gives
// slope * kneeDb / 2, the same as slope * x. The first return also covers a knee of zero width,
// which would otherwise divide by zero.
float SquashModule::gainReduction (float x, float s, float kneeDb, float t) noexcept
{
    if (x <= -0.5f * kneeDb)
        return 0.0f;
    // With t = 1 the slope grows with the level, up to 1.6 times from 14.4 dB over. A base slope
    // of 0.9 becomes 1.44, so 20 dB over is reduced by 28.8 dB and ends up below the threshold.
    const float slope = s * (1.0f + t * std::clamp (x / 24.0f, -0.5f, 0.6f));
    if (x < 0.5f * kneeDb)
    {
        const float into = x + 0.5f * kneeDb;
        return slope * into * into / (2.0f * kneeDb);
    }
    return slope * x;
}

void SquashModule::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    autoGain.configure (timeCoefficient (sampleRate, 1.5), std::pow (10.0, -0.3 / 20.0), std::pow (10.0, 1.2 / 20.0));
    dcLeft.coefficient = dcRight.coefficient = static_cast<float> (onePoleCoefficient (sampleRate, 8.0));
    // These three memos are keyed by milliseconds alone although their values depend on the sample
    // rate, so a new rate must empty them. The other memos hold values free of the rate and may
    // stay.
    for (auto* memo : { &attackMemo, &fastReleaseMemo, &slowReleaseMemo })
        memo->forget();
    reset();
}

void SquashModule::reset()
{
    reduction = 0.0f;
    displayValue = 0.0f;
    // A negative kind means none yet: the next block takes its target at once instead of gliding
    // there.
    smoothedKind = -1.0f;
    tanhPair.clear();
    dcLeft.clear();
    dcRight.clear();
    autoGain.clear();
}

void SquashModule::process (float* left, float* right, int n, const ModuleContext& context,
                            const SoundSettings& settings, float weightStart, float weightEnd)
{
    SideBySide<SquashModule>::alone (*this, { left, right, settings, weightStart, weightEnd }, n, context);
}

void SquashModule::processPair (SquashModule& a, const ModuleRun& runA, SquashModule& b, const ModuleRun& runB, int n,
                                const ModuleContext& context)
{
    SideBySide<SquashModule>::pair (a, runA, b, runB, n, context);
}

bool SquashModule::begin (Plan& plan, int n, const ModuleContext& context, const SoundSettings& settings, float weightStart,
                          float weightEnd)
{
    // Both ends must be zero. A block that fades out to zero still has to be rendered, or the fade
    // would be cut off.
    if (weightStart <= 0.0f && weightEnd <= 0.0f)
    {
        // Clears only on the way into sleep, so sleeping blocks cost nothing and the next waking
        // starts from 0 dB of reduction.
        if (! asleep)
        {
            reset();
            asleep = true;
        }
        return false;
    }
    asleep = false;

    const double fs = sampleRate;
    const auto kindTarget = static_cast<float> (std::clamp (settings.squashType, 0, 2));
    // One step of kind takes 80 ms: 32 samples at 48 kHz move it by 32 / 3840, about 0.0083. Opto
    // to Tube therefore passes through FET and takes 160 ms.
    smoothedKind = smoothedKind < 0.0f ? kindTarget
                                       : slew (smoothedKind, kindTarget, static_cast<float> (n / (0.08 * fs)));
    const float from[4] { smoothedKind, settings.squashAmount, settings.squashPump, context.kaputt };
    // Exact comparison is enough, since settings at rest repeat the same bits. The starting values
    // of -1 match no kind, so the first block is sure to be designed.
    if (! std::equal (from, from + 4, designedFrom))
    {
        designed = design (from[0], from[1], from[2], from[3]);
        std::copy (from, from + 4, designedFrom);
    }
    const Design& d = designed;

    const float attackMs = std::max (d.attackMs, 0.02f);
    const float releaseMs = std::max (d.releaseMs, 5.0f), slowReleaseMs = std::max (d.slowReleaseMs, 5.0f);
    plan.attack = attackMemo (attackMs, [fs, attackMs] { return msCoefficient (fs, attackMs); });
    plan.fastRelease = fastReleaseMemo (releaseMs, [fs, releaseMs] { return msCoefficient (fs, releaseMs); });
    plan.slowRelease = slowReleaseMemo (slowReleaseMs, [fs, slowReleaseMs] { return msCoefficient (fs, slowReleaseMs); });
    plan.thresholdDb = d.thresholdDb;
    plan.halfKnee = 0.5f * d.kneeDb;
    const float driveDb = d.driveDb, bias = d.bias;
    plan.driveGain = driveGainMemo (driveDb, [driveDb] { return static_cast<float> (std::pow (10.0, driveDb / 20.0)); });
    plan.tanhBias = tanhBiasMemo (bias, [bias] { return std::tanh (bias); });

    // Steps the gain once per block; render then ramps from previousGain to gain, so begin must
    // run just once for each rendered block.
    autoGain.update();

    // A sample below the knee takes no reduction, so its logarithm is not needed: a level under
    // this bound lies clearly below the knee's foot (0.0087 dB below it, a hundred times
    // more than the float level's rounding can move it).
    const float kneeFoot = d.thresholdDb - plan.halfKnee;
    // For Opto at amount 0 the foot lies at -8 - 6 = -14 dB, and the bound is 0.999 * 0.19953 =
    // 0.1993.
    plan.quietBound = quietBoundMemo (kneeFoot, [kneeFoot] {
        return static_cast<float> (0.999 * std::pow (10.0, static_cast<double> (kneeFoot) / 20.0));
    });
    return true;
}

// Needs plans filled by begin for this same block. The detectors run on local copies of the
// reductions, written back at the end with the filter states.
template <int chains>
void SquashModule::render (SquashModule* const (&modules)[chains], const Plan (&plans)[chains], const ModuleRun (&runs)[chains],
                           int n)
{
    // Both channels as lanes 0 and 1, each through its own filter's operations in their order
    // (a lone chain's held twice, the second left unused).
    OnePolePair dc[2] { OnePolePair (modules[0]->dcLeft, modules[0]->dcRight),
                        OnePolePair (modules[chains - 1]->dcLeft, modules[chains - 1]->dcRight) };
    // The detectors, each chain's beside the other's: their chains of dependent steps overlap.
    float reductions[chains];
    for (int c = 0; c < chains; ++c)
        reductions[c] = modules[c]->reduction;
    // A run goes stage by stage (see TapeModule::process): the levels, the detector, the gains,
    // the shaper, the DC trackers, the powers and the mix, the stateless ones four samples at a
    // time.
    constexpr int runLength = 32;
    // The length is a multiple of four, so a last group that is only partly filled still stores
    // within the arrays: 30 samples write up to index 31.
    alignas (16) float levels[chains][runLength], gains[chains][runLength], wetL[runLength], wetR[runLength];
    alignas (16) float midIn[chains][runLength];
    __m128 compressed[runLength], shaped[runLength];
    for (int start = 0; start < n; start += runLength)
    {
        const int length = std::min (n - start, runLength);
        for (int c = 0; c < chains; ++c)
        {
            const float* inL = runs[c].left + start;
            const float* inR = runs[c].right + start;
            for (int j = 0; j < length; j += 4)
            {
                const __m128 dl = loadFour (inL + j, length - j), dr = loadFour (inR + j, length - j);
                // Minus zero has only the sign bit set, so the and-not yields absolute values.
                const __m128 magnitude = _mm_set1_ps (-0.0f);
                const __m128 sizeL = _mm_andnot_ps (magnitude, dl), sizeR = _mm_andnot_ps (magnitude, dr);
                // The small offset makes silence read -180 dB instead of minus infinity. It
                // belongs to the level, so any reference detector has to add it too.
                _mm_store_ps (levels[c] + j, _mm_max_ps (sizeR, sizeL) + 1.0e-9f);
                // The dry middle is taken now because the blend at the end of the run overwrites
                // the input.
                _mm_store_ps (midIn[c] + j, 0.5f * (dl + dr));
            }
        }
        for (int j = 0; j < length; ++j)
        {
            for (int c = 0; c < chains; ++c)
            {
                const Plan& p = plans[c];
                const Design& d = modules[c]->designed;
                float target = 0.0f;
                const float level = levels[c][j];
                // Written as a negation, so a level that is not a number takes the full path
                // rather than counting as quiet.
                if (! (level < p.quietBound))
                {
                    const float x = 20.0f * std::log10 (level) - p.thresholdDb;
                    target = x <= -p.halfKnee ? 0.0f : gainReduction (x, d.slope, d.kneeDb, d.tubeFactor);
                }
                float& g = reductions[c];
                // Rising reduction uses the attack. Falling reduction slides from the fast release
                // at 0 dB to the slow one at 12 dB and above, with 6 dB halfway; outside Opto's
                // range both are equal.
                if (target > g)
                    g += (target - g) * p.attack;
                else
                    g += (target - g) * (p.fastRelease + (p.slowRelease - p.fastRelease) * std::clamp (g / 12.0f, 0.0f, 1.0f));
                gains[c][j] = g;
            }
        }
        for (int c = 0; c < chains; ++c)
        {
            SquashModule& m = *modules[c];
            const Plan& p = plans[c];
            const ModuleRun& run = runs[c];
            const float* inL = run.left + start;
            const float* inR = run.right + start;
            const float driveGain = p.driveGain, bias = m.designed.bias, mix = m.designed.saturationMix;
            // The gains' exponentials four at a time.
            for (int j = 0; j < length; j += 4)
                _mm_store_ps (gains[c] + j, tolvane::libraryFloats::exps (loadFour (gains[c] + j, length - j) * _mm_set1_ps (-0.11512925f)));
            // Four samples of each channel at once, then dealt out as pairs: the shaper reads a
            // pair's lanes 0 and 1 and the wet mix takes only those.
            for (int j = 0; j < length; j += 4)
            {
                // The gains are linear by now: exp(-0.11512925 * dB) equals 10^(-dB / 20), so 6 dB
                // of reduction gives 0.501.
                const __m128 gain = loadFour (gains[c] + j, length - j);
                const __m128 cl = gain * loadFour (inL + j, length - j), cr = gain * loadFour (inR + j, length - j);
                const __m128 sl = cl * driveGain + bias, sr = cr * driveGain + bias;
                // Interleaving gives L0 R0 L1 R1 and L2 R2 L3 R3; moving the high half down brings
                // the second pair of each into lanes 0 and 1.
                const __m128 early = _mm_unpacklo_ps (cl, cr), late = _mm_unpackhi_ps (cl, cr);
                const __m128 shapedEarly = _mm_unpacklo_ps (sl, sr), shapedLate = _mm_unpackhi_ps (sl, sr);
                compressed[j] = early;
                compressed[j + 1] = _mm_movehl_ps (early, early);
                compressed[j + 2] = late;
                compressed[j + 3] = _mm_movehl_ps (late, late);
                shaped[j] = shapedEarly;
                shaped[j + 1] = _mm_movehl_ps (shapedEarly, shapedEarly);
                shaped[j + 2] = shapedLate;
                shaped[j + 3] = _mm_movehl_ps (shapedLate, shapedLate);
            }
            m.tanhPair.process (shaped, length);
            // The auto-gain's powers ride in the DC trackers' loop, their recursions beside theirs.
            AutoGain& autoGain = m.autoGain;
            float inputPower = autoGain.inputPower, outputPower = autoGain.outputPower;
            for (int j = 0; j < length; ++j)
            {
                const __m128 cIn = compressed[j];
                // Takes out the offset the bias leaves at silence and undoes the drive, so quiet
                // signals come back near their own level.
                const __m128 u = (shaped[j] - p.tanhBias) / driveGain;
                // The high-pass removes the DC that lopsided shaping creates. It runs even at mix
                // 0, where the result is the compressed signal alone, so its state is current once
                // the mix rises.
                const __m128 wet = cIn + mix * (dc[c].highPass (u) - cIn);
                wetL[j] = _mm_cvtss_f32 (wet);
                wetR[j] = _mm_cvtss_f32 (_mm_shuffle_ps (wet, wet, 1));
                inputPower = autoGain.follow (inputPower, midIn[c][j]);
                outputPower = autoGain.follow (outputPower, 0.5f * (wetL[j] + wetR[j]));
            }
            autoGain.inputPower = inputPower;
            autoGain.outputPower = outputPower;

            // Gets the position within the whole block, so the weight and gain ramps span all n
            // samples rather than restarting in each run.
            blendWetRun (run.left, run.right, start, length, n, inL, inR, wetL, wetR, run.weightStart, run.weightEnd,
                         autoGain.previousGain, autoGain.gain);
        }
    }
    for (int c = 0; c < chains; ++c)
    {
        // Only real chains are stored back; a lone chain's second filter pair was never advanced.
        SquashModule& m = *modules[c];
        m.reduction = reductions[c];
        dc[c].storeTo (m.dcLeft, m.dcRight);
        m.displayValue = m.reduction;
    }
}

} // namespace krvn::dsp
