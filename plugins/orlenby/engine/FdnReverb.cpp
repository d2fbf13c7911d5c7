#include "plugins/orlenby/engine/FdnReverb.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float twoPi = 6.2831853071795864769f;

// Nominal lengths in seconds; the capacities leave room for a size of 1.1 plus modulation.
constexpr float nominalSeconds[FdnReverb::numLines] = { 0.0317f, 0.0373f, 0.0419f, 0.0467f,
                                                        0.0533f, 0.0599f, 0.0673f, 0.0741f };
constexpr float capacitySeconds[FdnReverb::numLines] = { 0.03787f, 0.04403f, 0.04909f, 0.05437f,
                                                         0.06163f, 0.06889f, 0.07703f, 0.08451f };
constexpr float inputSigns[FdnReverb::numLines] = { 1, -1, 1, 1, -1, 1, -1, -1 };
constexpr double diffuserSeconds[FdnReverb::numDiffusers] = { 0.0047, 0.0036, 0.0127, 0.0093 };
constexpr float diffuserGains[FdnReverb::numDiffusers] = { 0.7f, 0.7f, 0.625f, 0.625f };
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

void FdnReverb::process (const float* in, float* outLeft, float* outRight, int n)
{
    constexpr int refreshPeriod = 16; // lengths and gains are refreshed every 16th sample of a call
    static_assert (refreshPeriod <= DelayLine::blockRoom);
    const float rate = (float) sampleRate;

    // A diffuser may be read for a run before it is written while its delay reaches back past the
    // run's start.
    int diffuserRun = refreshPeriod;
    for (int k = 0; k < numDiffusers; ++k)
        diffuserRun = std::min (diffuserRun, diffuserDelay[k]);

    float diffused[refreshPeriod];
    float modulation1[refreshPeriod];
    float modulation2[refreshPeriod];
    float position[refreshPeriod];
    float delayed[numLines][refreshPeriod];

    for (int group = 0; group < n; group += refreshPeriod)
    {
        const int count = std::min (refreshPeriod, n - group);

        size += (sizeTarget - size) * sizeCoeff;
        for (int k = 0; k < numLines; ++k)
        {
            lengths[k] = (float) (sampleRate * (double) nominalSeconds[k]) * size;
            // Each line loses 60 dB in decayTime seconds.
            gains[k] = std::pow (10.0f, -3.0f * lengths[k] / rate / decayTime);
        }
        for (int i = 1; i < count; ++i)
            size += (sizeTarget - size) * sizeCoeff;

        // The diffusers and modulators do not depend on the lines: run them for the group first,
        // each diffuser over a run of samples before the next.
        std::copy (in + group, in + group + count, diffused);
        for (int k = 0; k < numDiffusers; ++k)
        {
            DelayLine& line = diffusers[k];
            const float g = diffuserGains[k];
            for (int runStart = 0; runStart < count; runStart += diffuserRun)
            {
                const int run = std::min (diffuserRun, count - runStart);
                float e[refreshPeriod];
                float v[refreshPeriod];
                float* x = diffused + runStart;
                line.copyRun (line.writeIndex - diffuserDelay[k], e, run);
                for (int i = 0; i < run; ++i)
                {
                    v[i] = x[i] + g * e[i];
                    x[i] = e[i] - g * v[i];
                }
                line.appendRun (v, run);
            }
        }

        for (int i = 0; i < count; ++i)
        {
            lfoPhase1 += lfoIncrement1;
            if (lfoPhase1 >= 1.0f)
                lfoPhase1 -= 1.0f;
            lfoPhase2 += lfoIncrement2;
            if (lfoPhase2 >= 1.0f)
                lfoPhase2 -= 1.0f;
            modulation1[i] = std::sin (twoPi * lfoPhase1) * modulationDepth;
            modulation2[i] = std::sin (twoPi * lfoPhase2) * modulationDepth;
        }

        // A run of samples may read all its taps before writing any of them as long as the
        // shortest delay reaches back past the run's start.
        float shortest = lengths[0];
        for (int k = 1; k < numLines; ++k)
            shortest = std::min (shortest, lengths[k]);
        const int reach = (int) (shortest - std::abs (modulationDepth)) - 1;
        const int runLength = std::clamp (reach, 1, refreshPeriod);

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
                    lines[k].readRun (lines[k].writeIndex, position, delayed[k], run);
                }
                else
                {
                    lines[k].readRunAt (lines[k].writeIndex, lengths[k], delayed[k], run);
                }
            }

            // Eight damping filters side by side, sample by sample; then the mix, the line inputs
            // and the outputs as lanes over the run.
            float out[numLines][refreshPeriod];
            float state[numLines];
            float coefficient[numLines];
            for (int k = 0; k < numLines; ++k)
            {
                state[k] = damping[k].state;
                coefficient[k] = damping[k].coefficient;
            }
            for (int i = 0; i < run; ++i)
                for (int k = 0; k < numLines; ++k)
                {
                    state[k] += (delayed[k][i] - state[k]) * coefficient[k];
                    out[k][i] = state[k] * gains[k];
                }
            for (int k = 0; k < numLines; ++k)
                damping[k].state = state[k];

            float householder[refreshPeriod];
            for (int i = 0; i < run; ++i)
            {
                float sum = out[0][i];
                for (int k = 1; k < numLines; ++k)
                    sum += out[k][i];
                householder[i] = 0.25f * sum;
            }

            const float* d = diffused + runStart;
            for (int k = 0; k < numLines; ++k)
            {
                float input[refreshPeriod];
                for (int i = 0; i < run; ++i)
                    input[i] = out[k][i] - householder[i] + inputSigns[k] * d[i];
                lines[k].appendRun (input, run);
            }

            float* left = outLeft + group + runStart;
            float* right = outRight + group + runStart;
            for (int i = 0; i < run; ++i)
            {
                const float o0 = out[0][i], o1 = out[1][i], o2 = out[2][i], o3 = out[3][i];
                const float o4 = out[4][i], o5 = out[5][i], o6 = out[6][i], o7 = out[7][i];
                left[i] = 0.35f * (o0 + o1 - o2 + o3 - o4 - o5 + o6 + 0.5f * o7);
                right[i] = 0.35f * (o0 - o1 + o2 + o3 + o4 - o5 - 0.5f * o6 - o7);
            }
        }
    }
}
