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
    glideMemo.forget();
    reset();
}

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
    lastBeat = -1;
    displayValue = 0.0f;
}

void FilterModule::process (float* left, float* right, int n, const ModuleContext& context,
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
    const bool fresh = asleep;
    asleep = false;

    const double fs = sampleRate;
    const float v = context.kaputt;
    const int kind = std::clamp (settings.filterType, 0, 2);
    if (fresh)
        fade.jumpTo (kind);
    const KindFade startFade = fade;
    fade.update (kind, static_cast<float> (n / (0.05 * fs)));

    const auto glide = glideMemo (n, [n, fs] { return static_cast<float> (blockTimeCoefficient (n, fs, 0.03)); });
    const float h = fresh ? 1.0f : glide;
    smoothedFrequency += (std::clamp (settings.filterFreq, 0.0f, 1.0f) - smoothedFrequency) * h;
    smoothedMove += (settings.filterMove - smoothedMove) * h;
    const float m = smoothedMove;

    const float frequency = smoothedFrequency;
    const double base = baseMemo (frequency, [frequency] { return 200.0 * std::pow (20.0, static_cast<double> (frequency)); });
    const float envelopePart = envelopeOpening (m, envelope);

    float sweepTarget = 0.0f;
    if (m > 0.0f)
    {
        const double cycles = context.beatPosition / std::max (sweepPeriodBeats (context.beatsPerBar, settings.filterRate), 0.25);
        sweepTarget = static_cast<float> (-std::cos (6.283185307179586 * (cycles - std::floor (cycles))) * 2.0 * m);
    }
    sweepOffset = fresh ? sweepTarget : slew (sweepOffset, sweepTarget, 0.004f * static_cast<float> (n));

    const auto beat = static_cast<std::int64_t> (std::floor (context.beatPosition));
    if (beat != lastBeat)
    {
        lastBeat = beat;
        const std::uint32_t key = makeKey (beat, context.seed, 0u);
        jumpTarget = 0.6f * v > hash01 (key ^ 0xF17u) ? (2.0f * hash01 (key ^ 0xF18u) - 1.0f) * 1.5f : 0.0f;
    }
    smoothedJump += (jumpTarget - smoothedJump) * glide;

    // An accident pulls the filter down.
    totalOffset = sweepOffset + envelopePart + smoothedJump - 1.5f * context.accidentIntensity;
    double c = base * std::exp2 (static_cast<double> (totalOffset));
    c = c < 40.0 ? 40.0 : std::min (c, 0.45 * fs);
    cutoff = static_cast<float> (c);
    displayValue = static_cast<float> (std::clamp (std::log (c / 50.0) / std::log (240.0), 0.0, 1.0));

    resonance = 2.2f + 12.0f * v;
    setSvf (svfLeft, fs, c, resonance);
    svfRight.k = svfLeft.k;
    svfRight.a1 = svfLeft.a1;
    svfRight.a2 = svfLeft.a2;
    svfRight.a3 = svfLeft.a3;
    const float k = svfLeft.k;

    driving = v > 0.001f;
    const auto drive = driveMemo (v, [v] { return static_cast<float> (std::pow (10.0, 12.0 * v / 20.0)); });
    const float invDrive = 1.0f / drive;

    autoGain.update();

    const float invN = 1.0f / static_cast<float> (n);
    const bool steadyFade = startFade.x == fade.x && startFade.y == fade.y && startFade.z == fade.z;
    // Both channels as lanes 0 and 1, each through its own filter's operations in their order.
    StateVariableFilterPair svf (svfLeft, svfRight);
    // A run goes stage by stage (see TapeModule::process): the envelope, the shaper, the filter,
    // the powers and the mix, the stateless ones four samples at a time.
    constexpr int runLength = 32;
    alignas (16) float outL[runLength], outR[runLength];
    __m128 driven[runLength];
    for (int start = 0; start < n; start += runLength)
    {
        const int length = std::min (n - start, runLength);
        const float* inL = left + start;
        const float* inR = right + start;
        if (driving)
        {
            for (int j = 0; j < length; ++j)
                driven[j] = _mm_unpacklo_ps (_mm_set_ss (inL[j]), _mm_set_ss (inR[j])) * drive;
            tanhPair.process (driven, length);
        }
        // The input envelope (read by the next sub-block) and the auto-gain's powers ride in the
        // filter's loop, their recursions beside its own. The envelope, in lane 0, picks its
        // attack or release without a branch: a noisy input crosses it at random.
        __m128 env = _mm_set_ss (envelope);
        const __m128 attack = _mm_set_ss (envelopeAttack), release = _mm_set_ss (envelopeRelease);
        float inputPower = autoGain.inputPower, outputPower = autoGain.outputPower;
        const auto filterRun = [&] (auto weightsAt) {
            for (int j = 0; j < length; ++j)
            {
                const __m128 x = driving ? driven[j] * invDrive : _mm_unpacklo_ps (_mm_set_ss (inL[j]), _mm_set_ss (inR[j]));
                svf.process (x);

                const auto [wLow, wBand, wHigh] = weightsAt (j);
                const __m128 out = wLow * svf.low + wBand * (0.04f * svf.low + k * svf.band) + wHigh * (x - k * svf.band - svf.low);
                outL[j] = _mm_cvtss_f32 (out);
                outR[j] = _mm_cvtss_f32 (_mm_shuffle_ps (out, out, 1));
                const __m128 level = _mm_set_ss (std::max (std::abs (inL[j]), std::abs (inR[j])));
                const __m128 rising = _mm_cmpgt_ss (level, env);
                env = _mm_add_ss (env, _mm_mul_ss (_mm_sub_ss (level, env), _mm_or_ps (_mm_and_ps (rising, attack), _mm_andnot_ps (rising, release))));
                inputPower = autoGain.follow (inputPower, 0.5f * (inL[j] + inR[j]));
                outputPower = autoGain.follow (outputPower, 0.5f * (outL[j] + outR[j]));
            }
        };
        if (steadyFade)
        {
            // The ramps stand at their start (never -0, so adding their zero step changes nothing).
            const __m128 wLow = _mm_set1_ps (fade.x), wBand = _mm_set1_ps (fade.y), wHigh = _mm_set1_ps (fade.z);
            filterRun ([&] (int) { return std::tuple { wLow, wBand, wHigh }; });
        }
        else
        {
            filterRun ([&] (int j) {
                const float hh = static_cast<float> (start + j) * invN;
                return std::tuple { startFade.x + (fade.x - startFade.x) * hh, startFade.y + (fade.y - startFade.y) * hh,
                                    startFade.z + (fade.z - startFade.z) * hh };
            });
        }
        envelope = _mm_cvtss_f32 (env);
        autoGain.inputPower = inputPower;
        autoGain.outputPower = outputPower;

        blendWetRun (left, right, start, length, n, inL, inR, outL, outR, weightStart, weightEnd,
                     autoGain.previousGain, autoGain.gain);
    }
    svf.storeTo (svfLeft, svfRight);
}

} // namespace krvn::dsp
