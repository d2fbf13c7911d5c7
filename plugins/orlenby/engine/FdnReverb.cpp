#include "plugins/orlenby/engine/FdnReverb.h"
#include "plugins/orlenby/engine/EngineMath.h"
#include "plugins/orlenby/engine/PlateReverb.h"
#include "shared/effects/EffectMath.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>

using orlenby_math::twoPiF;

namespace
{
constexpr double log2Of10 = 3.3219280948873623479;

// Nominal lengths in seconds; the capacities leave room for a size of 1.1 plus modulation.
constexpr float nominalSeconds[FdnReverb::numLines] = { 0.0317f, 0.0373f, 0.0419f, 0.0467f,
                                                        0.0533f, 0.0599f, 0.0673f, 0.0741f };
constexpr float capacitySeconds[FdnReverb::numLines] = { 0.03787f, 0.04403f, 0.04909f, 0.05437f,
                                                         0.06163f, 0.06889f, 0.07703f, 0.08451f };
constexpr float inputSigns[FdnReverb::numLines] = { 1, -1, 1, 1, -1, 1, -1, -1 };
constexpr double diffuserSeconds[FdnReverb::numDiffusers] = { 0.0047, 0.0036, 0.0127, 0.0093 };
constexpr float diffuserGains[FdnReverb::numDiffusers] = { 0.7f, 0.7f, 0.625f, 0.625f };
constexpr int refreshPeriod = 16; // lengths and gains are refreshed every 16th sample of a call
// Two periods whose lengths and gains stand through both run as one group.
constexpr int longestGroup = 2 * refreshPeriod;

// The eight lines' damping one-poles as the lanes of two vectors, sample after sample: the rows
// of four samples are turned into columns of four lines and back. Both halves go through one
// loop, so neither recursion waits on the other. beside (i, rows) is called after each four
// samples with their eight rows of damped values, which then go nowhere else, or after a single
// sample with rows null and its values in out, for work that fills the recursions' waits.
template <int rowLength, typename Beside>
void dampLines (FdnReverb::Damping* damping, const float* gains, const float (*delayed)[rowLength],
                float (*out)[rowLength], int run, Beside&& beside)
{
    auto lanes = [&] (auto field, int first)
    {
        return _mm_setr_ps (field (damping[first]), field (damping[first + 1]), field (damping[first + 2]),
                            field (damping[first + 3]));
    };
    auto stateOf = [] (const FdnReverb::Damping& d) { return d.state; };
    auto coefficientOf = [] (const FdnReverb::Damping& d) { return d.coefficient; };
    __m128 stateLow = lanes (stateOf, 0), stateHigh = lanes (stateOf, 4);
    const __m128 coefficientLow = lanes (coefficientOf, 0), coefficientHigh = lanes (coefficientOf, 4);
    const __m128 gainLow = _mm_loadu_ps (gains), gainHigh = _mm_loadu_ps (gains + 4);
    auto stepLow = [&] (__m128 x)
    {
        stateLow = _mm_add_ps (stateLow, _mm_mul_ps (_mm_sub_ps (x, stateLow), coefficientLow));
        return _mm_mul_ps (stateLow, gainLow);
    };
    auto stepHigh = [&] (__m128 x)
    {
        stateHigh = _mm_add_ps (stateHigh, _mm_mul_ps (_mm_sub_ps (x, stateHigh), coefficientHigh));
        return _mm_mul_ps (stateHigh, gainHigh);
    };

    int i = 0;
    for (; i + 4 <= run; i += 4)
    {
        __m128 r0 = _mm_loadu_ps (delayed[0] + i);
        __m128 r1 = _mm_loadu_ps (delayed[1] + i);
        __m128 r2 = _mm_loadu_ps (delayed[2] + i);
        __m128 r3 = _mm_loadu_ps (delayed[3] + i);
        __m128 r4 = _mm_loadu_ps (delayed[4] + i);
        __m128 r5 = _mm_loadu_ps (delayed[5] + i);
        __m128 r6 = _mm_loadu_ps (delayed[6] + i);
        __m128 r7 = _mm_loadu_ps (delayed[7] + i);
        _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
        _MM_TRANSPOSE4_PS (r4, r5, r6, r7);
        r0 = stepLow (r0);
        r4 = stepHigh (r4);
        r1 = stepLow (r1);
        r5 = stepHigh (r5);
        r2 = stepLow (r2);
        r6 = stepHigh (r6);
        r3 = stepLow (r3);
        r7 = stepHigh (r7);
        _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
        _MM_TRANSPOSE4_PS (r4, r5, r6, r7);
        const __m128 rows[8] = { r0, r1, r2, r3, r4, r5, r6, r7 };
        beside (i, rows);
    }
    for (; i < run; ++i)
    {
        alignas (16) float o[8];
        _mm_store_ps (o, stepLow (_mm_setr_ps (delayed[0][i], delayed[1][i], delayed[2][i], delayed[3][i])));
        _mm_store_ps (o + 4, stepHigh (_mm_setr_ps (delayed[4][i], delayed[5][i], delayed[6][i], delayed[7][i])));
        for (int k = 0; k < 8; ++k)
            out[k][i] = o[k];
        beside (i, (const __m128*) nullptr);
    }

    alignas (16) float s[8];
    _mm_store_ps (s, stateLow);
    _mm_store_ps (s + 4, stateHigh);
    for (int k = 0; k < 8; ++k)
        damping[k].state = s[k];
}
} // namespace

void FdnReverb::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;

    for (int k = 0; k < numLines; ++k)
        lines[k].prepare ((int) std::ceil ((double) capacitySeconds[k] * sampleRate) + 8);

    for (int k = 0; k < numDiffusers; ++k)
    {
        diffuserDelay[k] = std::max (1, (int) std::lround (sampleRate * diffuserSeconds[k]));
        diffusers[k].prepare (diffuserDelay[k] + 4);
    }

    sizeCoeff = (float) (1.0 - std::exp (-1.0 / (0.15 * sampleRate)));
    lfoIncrement1 = (float) (0.53 / sampleRate);
    lfoIncrement2 = (float) (0.81 / sampleRate);
    lengthsSize = gainsDecayTime = -1.0f; // a new rate: work the lengths out afresh
    reset();
}

void FdnReverb::reset()
{
    for (auto& line : lines)
        line.clear();
    for (auto& d : diffusers)
        d.clear();
    for (auto& d : damping)
        d.state = 0.0f;

    size = sizeTarget;
    lfoPhase1 = 0.0f;
    lfoPhase2 = 0.37f;
}

// Once a step leaves the size where it is, so does every later one.
void FdnReverb::glideSize (int steps)
{
    for (int i = 0; i < steps; ++i)
    {
        const float next = size + (sizeTarget - size) * sizeCoeff;
        if (next == size)
            return;
        size = next;
    }
}

void FdnReverb::process (const float* in, float* outLeft, float* outRight, int n)
{
    static_assert (longestGroup <= DelayLine::blockRoom);
    const float rate = (float) sampleRate;

    for (int group = 0; group < n;)
    {
        int count = std::min (refreshPeriod, n - group);
        size += (sizeTarget - size) * sizeCoeff;
        if (size != lengthsSize || decayTime != gainsDecayTime)
        {
            lengthsSize = size;
            gainsDecayTime = decayTime;
            for (int k = 0; k < numLines; k += 2)
            {
                lengths[k] = (float) (sampleRate * (double) nominalSeconds[k]) * size;
                lengths[k + 1] = (float) (sampleRate * (double) nominalSeconds[k + 1]) * size;
                // Each line loses 60 dB in decayTime seconds: 10^e as 2^(e log2 10), worked in
                // double and rounded once, so the float nearest the power.
                const brnx::dsp::Double2 exponent = { -3.0f * lengths[k] / rate / decayTime,
                                                      -3.0f * lengths[k + 1] / rate / decayTime };
                const brnx::dsp::Double2 gain = brnx::dsp::exp2OfDoubles (exponent * log2Of10);
                gains[k] = (float) gain[0];
                gains[k + 1] = (float) gain[1];
            }
        }
        glideSize (count - 1);

        // The next period joins this group when its first step leaves the size where the lengths
        // were worked out (the decay time cannot move within a call): it would keep them.
        if (n - group > refreshPeriod)
        {
            const float next = size + (sizeTarget - size) * sizeCoeff;
            if (next == lengthsSize)
            {
                const int more = std::min (refreshPeriod, n - group - refreshPeriod);
                size = next;
                glideSize (more - 1);
                count += more;
            }
        }

        if (count > refreshPeriod)
            workGroup<longestGroup> (in + group, outLeft + group, outRight + group, count);
        else
            workGroup<refreshPeriod> (in + group, outLeft + group, outRight + group, count);
        group += count;
    }
}

// One group of samples with the lengths and gains it stands on; the arrays are as long as the
// longest group of the kind, so the loops keep the bound they run to.
template <int maxCount>
void FdnReverb::workGroup (const float* in, float* outLeft, float* outRight, int count)
{
    // A diffuser may be read for a run before it is written while its delay reaches back past the
    // run's start.
    int diffuserRun = maxCount;
    for (int k = 0; k < numDiffusers; ++k)
        diffuserRun = std::min (diffuserRun, diffuserDelay[k]);

    float diffused[maxCount];
    float modulation1[maxCount];
    float modulation2[maxCount];
    float position[maxCount];
    float delayed[numLines][maxCount];

    // The diffusers and modulators do not depend on the lines. Where one run of each diffuser
    // and one run of the lines cover the group, the diffusers work four samples at a time beside
    // the lines' damping, straight in their lines' room (the first from the input itself);
    // otherwise each diffuser works a run of samples before the next, for the group first.
    float shortest = lengths[0];
    for (int k = 1; k < numLines; ++k)
        shortest = std::min (shortest, lengths[k]);
    const int reach = (int) (shortest - std::abs (modulationDepth)) - 1;
    const int runLength = std::clamp (reach, 1, maxCount);
    const bool diffuseBeside = count <= diffuserRun && count <= runLength;

    const float* echoes[numDiffusers] = {};
    float* rooms[numDiffusers] = {};
    float echoScratch[numDiffusers][maxCount];
    float roomScratch[numDiffusers][maxCount];
    if (diffuseBeside)
    {
        for (int k = 0; k < numDiffusers; ++k)
        {
            DelayLine& line = diffusers[k];
            echoes[k] = line.runAt (line.writeIndex - diffuserDelay[k], count, echoScratch[k]);
            rooms[k] = line.writeRoom (count, roomScratch[k]);
        }
    }
    else
    {
        for (int k = 0; k < numDiffusers; ++k)
        {
            DelayLine& line = diffusers[k];
            const float g = diffuserGains[k];
            for (int runStart = 0; runStart < count; runStart += diffuserRun)
            {
                const int run = std::min (diffuserRun, count - runStart);
                float* x = diffused + runStart;
                const float* e = line.runAt (line.writeIndex - diffuserDelay[k], run, echoScratch[0]);
                float* v = line.writeRoom (run, roomScratch[0]);
                // The later diffusers work in place, so the compiler sees the same pointer on both
                // sides instead of testing two for overlap (which an in-place pair would fail).
                if (k == 0)
                {
                    const float* input = in + runStart;
                    for (int i = 0; i < run; ++i)
                    {
                        v[i] = input[i] + g * e[i];
                        x[i] = e[i] - g * v[i];
                    }
                }
                else
                {
                    for (int i = 0; i < run; ++i)
                    {
                        v[i] = x[i] + g * e[i];
                        x[i] = e[i] - g * v[i];
                    }
                }
                line.commitRun (v, run);
            }
        }
    }
    auto diffuse = [&] (int i, int width)
    {
        if (width == 4)
            _mm_storeu_ps (diffused + i, diffusion::throughChain<numDiffusers> (_mm_loadu_ps (in + i), diffuserGains, echoes, rooms, i));
        else
            diffused[i] = diffusion::throughChain<numDiffusers> (in[i], diffuserGains, echoes, rooms, i);
    };

    // Where neither phase can turn over within the group and its angles stay within 1/128 of its
    // first (every step adds the increment and at most 2^-24 of rounding; 2^-20 covers the
    // rounding of the angles), both sines come from the Taylor series about the group's first
    // angles, in the phases' loop, whose waits the series fill: half the work of the angle-sum
    // rule, and one reduction for the group. Both are the nearest floats, as the periods' own.
    float phase1 = lfoPhase1;
    float phase2 = lfoPhase2;
    const float increment1 = lfoIncrement1;
    const float increment2 = lfoIncrement2;
    const float depth = modulationDepth;
    auto stepPhases = [&]
    {
        phase1 += increment1;
        if (phase1 >= 1.0f)
            phase1 -= 1.0f;
        phase2 += increment2;
        if (phase2 >= 1.0f)
            phase2 -= 1.0f;
    };
    const double rounding = 0x1p-24;
    const double groupReach = (double) count * ((double) std::max (increment1, increment2) + rounding);
    const bool sinesInLoop = (double) phase1 + (double) count * ((double) increment1 + rounding) < 1.0
                             && (double) phase2 + (double) count * ((double) increment2 + rounding) < 1.0
                             && (double) twoPiF * groupReach + 0x1p-20 <= 0.0078125;
    if (sinesInLoop)
    {
        using brnx::dsp::Double2;
        const Double2 first = { twoPiF * (phase1 + increment1), twoPiF * (phase2 + increment2) };
        Double2 ca, sa;
        brnx::dsp::cosinesAndSines (first, ca, sa);
        const slow_sines::SineSeries series = slow_sines::sineSeries (ca, sa);
        const __m128 depths = _mm_set1_ps (depth);
        for (int i = 0; i < count; ++i)
        {
            stepPhases();
            const Double2 s = slow_sines::sineAt (series, Double2 { twoPiF * phase1, twoPiF * phase2 } - first);
            // Both lanes rounded to floats and scaled at once.
            const __m128 m = _mm_mul_ps (_mm_cvtpd_ps ((__m128d) s), depths);
            _mm_store_ss (modulation1 + i, m);
            _mm_store_ss (modulation2 + i, _mm_shuffle_ps (m, m, _MM_SHUFFLE (1, 1, 1, 1)));
        }
    }
    else
    {
        for (int i = 0; i < count; ++i)
        {
            stepPhases();
            modulation1[i] = twoPiF * phase1;
            modulation2[i] = twoPiF * phase2;
        }
        // Each period's sines from its own first angle, as when the periods ran apart.
        for (int h = 0; h < count; h += refreshPeriod)
            slowSinePairs (modulation1 + h, modulation2 + h, modulation1 + h, modulation2 + h,
                           std::min (refreshPeriod, count - h));
        for (int i = 0; i < count; ++i)
        {
            modulation1[i] *= depth;
            modulation2[i] *= depth;
        }
    }
    lfoPhase1 = phase1;
    lfoPhase2 = phase2;

    // A run of samples may read all its taps before writing any of them as long as the
    // shortest delay reaches back past the run's start (runLength above).

    for (int runStart = 0; runStart < count; runStart += runLength)
    {
        const int run = std::min (runLength, count - runStart);

        // Lines without a modulator hold one length through the group: a straight read.
        for (int k = 0; k < numLines; ++k)
        {
            const float* modulation = (k == 0 || k == 5) ? modulation1 + runStart
                                      : (k == 3 || k == 6) ? modulation2 + runStart
                                                           : nullptr;
            if (modulation != nullptr)
            {
                for (int i = 0; i < run; ++i)
                    position[i] = lengths[k] + modulation[i];
                lines[k].readRunSmooth (lines[k].writeIndex, position, delayed[k], run);
            }
            else
            {
                lines[k].readRunAt (lines[k].writeIndex, lengths[k], delayed[k], run);
            }
        }

        // Eight damping filters side by side, sample by sample. Each four damped samples are
        // mixed, fed back into the lines and sent to the outputs in the damping's loop, whose
        // recursions' waits that arithmetic fills (with the diffusers where they go beside it);
        // a last few samples after it.
        float out[numLines][maxCount];
        float* inputs[numLines];
        float inputScratch[numLines][maxCount];
        for (int k = 0; k < numLines; ++k)
            inputs[k] = lines[k].writeRoom (run, inputScratch[k]);
        const float* d = diffused + runStart;
        float* left = outLeft + runStart;
        float* right = outRight + runStart;
        auto mixFour = [&] (int i, const __m128* o)
        {
            __m128 sum = o[0];
            for (int k = 1; k < numLines; ++k)
                sum = _mm_add_ps (sum, o[k]);
            const __m128 householder = _mm_mul_ps (_mm_set1_ps (0.25f), sum);
            const __m128 diffusedFour = _mm_loadu_ps (d + i);
            for (int k = 0; k < numLines; ++k)
                _mm_storeu_ps (inputs[k] + i, _mm_add_ps (_mm_sub_ps (o[k], householder),
                                                          _mm_mul_ps (_mm_set1_ps (inputSigns[k]), diffusedFour)));
            __m128 l = _mm_add_ps (o[0], o[1]);
            l = _mm_sub_ps (l, o[2]);
            l = _mm_add_ps (l, o[3]);
            l = _mm_sub_ps (l, o[4]);
            l = _mm_sub_ps (l, o[5]);
            l = _mm_add_ps (l, o[6]);
            l = _mm_add_ps (l, _mm_mul_ps (_mm_set1_ps (0.5f), o[7]));
            _mm_storeu_ps (left + i, _mm_mul_ps (_mm_set1_ps (0.35f), l));
            __m128 r = _mm_sub_ps (o[0], o[1]);
            r = _mm_add_ps (r, o[2]);
            r = _mm_add_ps (r, o[3]);
            r = _mm_add_ps (r, o[4]);
            r = _mm_sub_ps (r, o[5]);
            r = _mm_sub_ps (r, _mm_mul_ps (_mm_set1_ps (0.5f), o[6]));
            r = _mm_sub_ps (r, o[7]);
            _mm_storeu_ps (right + i, _mm_mul_ps (_mm_set1_ps (0.35f), r));
        };
        dampLines<maxCount> (damping, gains, delayed, out, run,
                             [&] (int i, const __m128* rows)
                             {
                                 if (diffuseBeside)
                                     diffuse (i, rows != nullptr ? 4 : 1);
                                 if (rows != nullptr)
                                     mixFour (i, rows);
                             });
        if (diffuseBeside)
            for (int k = 0; k < numDiffusers; ++k)
                diffusers[k].commitRun (rooms[k], count);

        const int rest = run & ~3;
        float householder[maxCount];
        for (int i = rest; i < run; ++i)
        {
            float sum = out[0][i];
            for (int k = 1; k < numLines; ++k)
                sum += out[k][i];
            householder[i] = 0.25f * sum;
        }

        for (int k = 0; k < numLines; ++k)
        {
            const float sign = inputSigns[k];
            const float* o = out[k];
            float* input = inputs[k];
            for (int i = rest; i < run; ++i)
                input[i] = o[i] - householder[i] + sign * d[i];
            lines[k].commitRun (input, run);
        }

        for (int i = rest; i < run; ++i)
        {
            const float o0 = out[0][i], o1 = out[1][i], o2 = out[2][i], o3 = out[3][i];
            const float o4 = out[4][i], o5 = out[5][i], o6 = out[6][i], o7 = out[7][i];
            left[i] = 0.35f * (o0 + o1 - o2 + o3 - o4 - o5 + o6 + 0.5f * o7);
            right[i] = 0.35f * (o0 - o1 + o2 + o3 + o4 - o5 - 0.5f * o6 - o7);
        }
    }
}

