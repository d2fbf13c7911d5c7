/*
 * Computes one block of a stereo resonant filter in two steps. begin turns the settings, the song
 * position and the level left by the previous block into one cut-off, the filter values and a
 * Plan; render then runs the samples of one or two modules through shaper, filter and gain-matched
 * blend, in place. The smoothed values, envelope and auto-gain powers live in the module between
 * blocks, so begin must come before render for each block, with the same count. A false return
 * from begin means there is nothing to render.
 */
#include "plugins/korvalen/engine/filter/FilterModule.h"

#include "plugins/korvalen/engine/dsp/BarRates.h"
#include "plugins/korvalen/engine/dsp/FilterDesign.h"
#include "plugins/korvalen/engine/dsp/Random.h"
#include "plugins/korvalen/engine/dsp/RunLanes.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace krvn::dsp
{

float FilterModule::envelopeOpening (float move, float env) noexcept
{
    // The tiny term inside the logarithm keeps silence finite: an env of 0 gives -180 dB, which
    // clamps to no opening. A move of -1 at env 0.0631 (-24 dB) gives (42 - 24) / 36 = 0.5, so 1.5
    // octaves.
    if (move >= 0.0f)
        return 0.0f;
    // Opens by up to 3 octaves between -42 and -6 dBFS.
    return -3.0f * move * std::clamp ((20.0f * std::log10 (env + 1.0e-9f) + 42.0f) / 36.0f, 0.0f, 1.0f);
}

void FilterModule::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    autoGain.configure (timeCoefficient (sampleRate, 0.6), std::pow (10.0, -0.3 / 20.0), std::pow (10.0, 0.9 / 20.0));
    envelopeAttack = static_cast<float> (timeCoefficient (sampleRate, 0.005));
    envelopeRelease = static_cast<float> (timeCoefficient (sampleRate, 0.15));
    // The glide is remembered by block length alone but also depends on the sample rate, so a
    // value from the old rate would otherwise live on. The base and drive memos depend on no rate
    // and may stay.
    glideMemo.forget();
    reset();
}

// Clears signal history and smoothing but leaves asleep as it is. The caller decides whether the
// next block counts as a fresh start, which skips the glides.
void FilterModule::reset()
{
    svfLeft.clear();
    svfRight.clear();
    tanhPair.clear();
    autoGain.clear();
    envelope = 0.0f;
    sweepOffset = jumpTarget = smoothedJump = totalOffset = 0.0f;
    smoothedFrequency = 0.5f;
    smoothedMove = 0.0f;
    // A beat number that differs from those at or after the song start, so the next block there
    // draws its jump anew.
    lastBeat = -1;
    displayValue = 0.0f;
}

void FilterModule::process (float* left, float* right, int n, const ModuleContext& context,
                            const SoundSettings& settings, float weightStart, float weightEnd)
{
    SideBySide<FilterModule>::alone (*this, { left, right, settings, weightStart, weightEnd }, n, context);
}

void FilterModule::processPair (FilterModule& a, const ModuleRun& runA, FilterModule& b, const ModuleRun& runB, int n,
                                const ModuleContext& context)
{
    SideBySide<FilterModule>::pair (a, runA, b, runB, n, context);
}

bool FilterModule::begin (Plan& plan, int n, const ModuleContext& context, const SoundSettings& settings, float weightStart,
                          float weightEnd)
{
    // Only a block silent at both ends may be skipped; one that fades in or out still has a weight
    // above 0 at one end. The reset runs once, on falling asleep, and later silent blocks return
    // at once.
    if (weightStart <= 0.0f && weightEnd <= 0.0f)
    {
        if (! asleep)
        {
            reset();
            asleep = true;
        }
        return false;
    }
    const bool fresh = asleep;
    asleep = false;

    const double fs = sampleRate;
    const float v = context.kaputt;
    const int kind = std::clamp (settings.filterType, 0, 2);
    if (fresh)
        fade.jumpTo (kind);
    // Copied before the update, so that the plan holds the start of the ramp and the member its
    // end. render interpolates between the two, and swapping these lines would make every fade a
    // step.
    plan.startFade = fade;
    fade.update (kind, static_cast<float> (n / (0.05 * fs)));

    const auto glide = glideMemo (n, [n, fs] { return static_cast<float> (blockTimeCoefficient (n, fs, 0.03)); });
    // A waking module takes its settings at once instead of gliding in from the reset values.
    // Otherwise the 30 ms glide applies.
    const float h = fresh ? 1.0f : glide;
    smoothedFrequency += (std::clamp (settings.filterFreq, 0.0f, 1.0f) - smoothedFrequency) * h;
    smoothedMove += (settings.filterMove - smoothedMove) * h;
    const float m = smoothedMove;

    const float frequency = smoothedFrequency;
    // An exponential scale: 0 gives 200 Hz, 0.5 gives 200 * sqrt(20) = 894.4 Hz and 1 gives 4000
    // Hz.
    const double base = baseMemo (frequency, [frequency] { return 200.0 * std::pow (20.0, static_cast<double> (frequency)); });
    // The envelope is the one render left at the end of the previous block, so the cut-off follows
    // the input one block late.
    const float envelopePart = envelopeOpening (m, envelope);

    float sweepTarget = 0.0f;
    if (m > 0.0f)
    {
        // The lower limit on the period keeps the division away from zero. Only the fraction of
        // the cycle count is used, so the phase depends on the song position and not on when the
        // module woke.
        const double cycles = context.beatPosition / std::max (sweepPeriodBeats (context.beatsPerBar, settings.filterRate), 0.25);
        sweepTarget = static_cast<float> (-std::cos (6.283185307179586 * (cycles - std::floor (cycles))) * 2.0 * m);
    }
    // The step limit grows with the block length, which keeps the speed per sample the same: 32
    // samples allow 0.128 octaves. It also brings the offset back to 0 once move is no longer
    // positive.
    sweepOffset = fresh ? sweepTarget : slew (sweepOffset, sweepTarget, 0.004f * static_cast<float> (n));

    const auto beat = static_cast<std::int64_t> (std::floor (context.beatPosition));
    // One draw per beat, keyed by beat and seed, so the same beat of the same seed repeats its
    // jump. The kaputt value of the first block in the beat decides.
    if (beat != lastBeat)
    {
        lastBeat = beat;
        const std::uint32_t key = makeKey (beat, context.seed, 0u);
        // The first draw decides whether to jump, with a chance of 0.6 at full kaputt and none at
        // 0; the second places the jump within 1.5 octaves either way. The separate salts keep
        // size independent of chance.
        jumpTarget = 0.6f * v > hash01 (key ^ 0xF17u) ? (2.0f * hash01 (key ^ 0xF18u) - 1.0f) * 1.5f : 0.0f;
    }
    // Uses glide and not h, so even a waking module eases into its jump from 0.
    smoothedJump += (jumpTarget - smoothedJump) * glide;

    // An accident pulls the filter down.
    totalOffset = sweepOffset + envelopePart + smoothedJump - 1.5f * context.accidentIntensity;
    double c = base * std::exp2 (static_cast<double> (totalOffset));
    // Keeps the cut-off below half the sample rate however far the offsets add up: at 48 kHz the
    // ceiling is 21600 Hz.
    c = c < 40.0 ? 40.0 : std::min (c, 0.45 * fs);
    cutoff = static_cast<float> (c);
    // A logarithmic display scale from 50 Hz at 0 to 12000 Hz at 1; 894.4 Hz shows as about 0.53,
    // and anything outside is clamped.
    displayValue = static_cast<float> (std::clamp (std::log (c / 50.0) / std::log (240.0), 0.0, 1.0));

    resonance = 2.2f + 12.0f * v;
    // Designed once and copied, so both channels share one response while each keeps its own
    // state. A value added to the filter design must be copied here too.
    setSvf (svfLeft, fs, c, resonance);
    svfRight.k = svfLeft.k;
    svfRight.a1 = svfLeft.a1;
    svfRight.a2 = svfLeft.a2;
    svfRight.a3 = svfLeft.a3;

    driving = v > 0.001f;
    // Up to 12 dB into the shaper, a factor of about 3.98 at full kaputt. render multiplies by the
    // inverse afterwards, so quiet signals keep their level and loud ones saturate.
    plan.drive = driveMemo (v, [v] { return static_cast<float> (std::pow (10.0, 12.0 * v / 20.0)); });
    plan.invDrive = 1.0f / plan.drive;

    // Must precede render, which blends from previousGain to gain across the block.
    autoGain.update();
    return true;
}

template <int chains>
void FilterModule::render (FilterModule* const (&modules)[chains], const Plan (&plans)[chains], const ModuleRun (&runs)[chains],
                           int n)
{
    // Lanes 2c and 2c + 1 of a vector, from chain c's pair in lanes 0 and 1 or from a value per
    // chain.
    const auto spread = [] (const __m128 (&pairs)[chains]) { return chains == 1 ? pairs[0] : _mm_movelh_ps (pairs[0], pairs[chains - 1]); };
    // With one chain the upper two lanes stay zero and are never read back.
    const auto perChain = [] (auto value) {
        alignas (16) float f[4] {};
        for (int c = 0; c < chains; ++c)
            f[2 * c] = f[2 * c + 1] = value (c);
        return _mm_load_ps (f);
    };
    const float invN = 1.0f / static_cast<float> (n);
    // The cheaper path needs every chain's fade at rest. If only one is moving, the resting one
    // takes the ramp too, with equal ends.
    bool steadyFade = true;
    for (int c = 0; c < chains; ++c)
    {
        const KindFade &from = plans[c].startFade, &to = modules[c]->fade;
        steadyFade = steadyFade && from.x == to.x && from.y == to.y && from.z == to.z;
    }
    const __m128 k = perChain ([&] (int c) { return modules[c]->svfLeft.k; });
    // Each chain's left and right filters, each lane through its own filter's operations in
    // their order.
    StateVariableFilterPair svf = chains == 1 ? StateVariableFilterPair (modules[0]->svfLeft, modules[0]->svfRight)
                                              : StateVariableFilterPair (modules[0]->svfLeft, modules[0]->svfRight,
                                                                         modules[chains - 1]->svfLeft, modules[chains - 1]->svfRight);
    // A run goes stage by stage (see TapeModule::process): the envelope, the shaper, the filter,
    // the powers and the mix, the stateless ones four samples at a time.
    constexpr int runLength = 32;
    // Wet samples wait here because the runs are processed in place: the envelope and the input
    // power still need the dry input.
    alignas (16) float outL[chains][runLength], outR[chains][runLength];
    __m128 driven[chains][runLength];
    __m128 weights[3][runLength];
    for (int start = 0; start < n; start += runLength)
    {
        const int length = std::min (n - start, runLength);
        for (int c = 0; c < chains; ++c)
        {
            if (! modules[c]->driving)
                continue;
            const float* inL = runs[c].left + start;
            const float* inR = runs[c].right + start;
            for (int j = 0; j < length; ++j)
                driven[c][j] = _mm_unpacklo_ps (_mm_set_ss (inL[j]), _mm_set_ss (inR[j])) * plans[c].drive;
            // Called only while driving, so the shaper's history stands still when kaputt is near
            // 0.
            modules[c]->tanhPair.process (driven[c], length);
        }
        // The input envelopes (read by the next sub-block) and the auto-gain's powers ride in the
        // filter's loop, their recursions beside its own. Chain c's envelope, in lane c, picks
        // its attack or release without a branch: a noisy input crosses it at random.
        alignas (16) float lanes[3][4] {};
        float inputPower[chains], outputPower[chains];
        for (int c = 0; c < chains; ++c)
        {
            lanes[0][c] = modules[c]->envelope;
            lanes[1][c] = modules[c]->envelopeAttack;
            lanes[2][c] = modules[c]->envelopeRelease;
            inputPower[c] = modules[c]->autoGain.inputPower;
            outputPower[c] = modules[c]->autoGain.outputPower;
        }
        __m128 env = _mm_load_ps (lanes[0]);
        const __m128 attack = _mm_load_ps (lanes[1]), release = _mm_load_ps (lanes[2]);
        const auto filterRun = [&] (auto weightsAt) {
            for (int j = 0; j < length; ++j)
            {
                __m128 pairs[chains], levels[chains];
                for (int c = 0; c < chains; ++c)
                {
                    const float inL = runs[c].left[start + j], inR = runs[c].right[start + j];
                    pairs[c] = modules[c]->driving ? driven[c][j] * plans[c].invDrive : _mm_unpacklo_ps (_mm_set_ss (inL), _mm_set_ss (inR));
                    levels[c] = _mm_set_ss (std::max (std::abs (inL), std::abs (inR)));
                }
                const __m128 x = spread (pairs);
                svf.process (x);

                const auto [wLow, wBand, wHigh] = weightsAt (j);
                // The high output is what low and k * band leave of the input, so the three add up
                // to x: with x = 1, low = 0.3 and k * band = 0.5, high is 0.2. The band kind keeps
                // a little of the low.
                const __m128 out = wLow * svf.low + wBand * (0.04f * svf.low + k * svf.band) + wHigh * (x - k * svf.band - svf.low);
                alignas (16) float outs[4];
                _mm_store_ps (outs, out);
                const __m128 level = chains == 1 ? levels[0] : _mm_unpacklo_ps (levels[0], levels[chains - 1]);
                const __m128 rising = _mm_cmpgt_ps (level, env);
                // The comparison mask selects the attack coefficient where the level is above the
                // envelope and the release elsewhere, per lane.
                env = env + (level - env) * _mm_or_ps (_mm_and_ps (rising, attack), _mm_andnot_ps (rising, release));
                for (int c = 0; c < chains; ++c)
                {
                    outL[c][j] = outs[2 * c];
                    outR[c][j] = outs[2 * c + 1];
                    // Both powers follow the mono sum, the input before the drive and the output
                    // before the blend, so the gain compares dry with wet.
                    inputPower[c] = modules[c]->autoGain.follow (inputPower[c], 0.5f * (runs[c].left[start + j] + runs[c].right[start + j]));
                    outputPower[c] = modules[c]->autoGain.follow (outputPower[c], 0.5f * (outL[c][j] + outR[c][j]));
                }
            }
        };
        if (steadyFade)
        {
            // The ramps stand at their start (never -0, so adding their zero step changes nothing).
            const __m128 wLow = perChain ([&] (int c) { return modules[c]->fade.x; });
            const __m128 wBand = perChain ([&] (int c) { return modules[c]->fade.y; });
            const __m128 wHigh = perChain ([&] (int c) { return modules[c]->fade.z; });
            filterRun ([&] (int) { return std::tuple { wLow, wBand, wHigh }; });
        }
        else
        {
            for (int j = 0; j < length; ++j)
            {
                // Measured over the whole block, not the run. It stops one step short of 1, and
                // the next block starts exactly at the end value.
                const float hh = static_cast<float> (start + j) * invN;
                const auto ramp = [hh] (float from, float to) { return from + (to - from) * hh; };
                weights[0][j] = perChain ([&] (int c) { return ramp (plans[c].startFade.x, modules[c]->fade.x); });
                weights[1][j] = perChain ([&] (int c) { return ramp (plans[c].startFade.y, modules[c]->fade.y); });
                weights[2][j] = perChain ([&] (int c) { return ramp (plans[c].startFade.z, modules[c]->fade.z); });
            }
            filterRun ([&] (int j) { return std::tuple { weights[0][j], weights[1][j], weights[2][j] }; });
        }
        _mm_store_ps (lanes[0], env);
        for (int c = 0; c < chains; ++c)
        {
            FilterModule& m = *modules[c];
            const ModuleRun& run = runs[c];
            m.envelope = lanes[0][c];
            m.autoGain.inputPower = inputPower[c];
            m.autoGain.outputPower = outputPower[c];
            // Overwrites the input, so it comes after everything that reads this run. start and n
            // let weight and gain ramp over the whole block although it arrives in runs.
            blendWetRun (run.left, run.right, start, length, n, run.left + start, run.right + start, outL[c], outR[c],
                         run.weightStart, run.weightEnd, m.autoGain.previousGain, m.autoGain.gain);
        }
    }
    // The filter states lived in svf through all runs; until this store the modules hold those
    // from the start of the block.
    if (chains == 1)
        svf.storeTo (modules[0]->svfLeft, modules[0]->svfRight);
    else
        svf.storeTo (modules[0]->svfLeft, modules[0]->svfRight, modules[chains - 1]->svfLeft, modules[chains - 1]->svfRight);
}

} // namespace krvn::dsp
