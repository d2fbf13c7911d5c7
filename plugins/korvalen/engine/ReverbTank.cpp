/*
 * Runs an eight-line feedback delay network with pre-delay and four diffusers in front. Each
 * sample reads all lines at slowly moving delays, damps them, takes the stereo output, then mixes
 * the lines through a Hadamard matrix and writes them back together with the new input. prepare
 * sets the lengths and must come first; update is called once per block to set decay and
 * modulation, and process then moves through that block with h going from 0 to 1.
 */
#include "plugins/korvalen/engine/ReverbTank.h"

#include "plugins/korvalen/engine/FilterDesign.h"

#include <algorithm>
#include <cmath>

namespace krvn::dsp
{
namespace
{
constexpr float baseLengthsMs[8] = { 23.1f, 27.7f, 31.3f, 36.9f, 41.3f, 45.7f, 51.1f, 57.7f };
constexpr float tapAFractions[8] = { 0.21f, 0.63f, 0.37f, 0.79f, 0.29f, 0.55f, 0.43f, 0.71f };
constexpr float tapASigns[8] = { 1, -1, 1, -1, -1, 1, -1, 1 };
constexpr float tapBFractions[8] = { 0.57f, 0.27f, 0.73f, 0.33f, 0.67f, 0.23f, 0.81f, 0.47f };
constexpr float tapBSigns[8] = { -1, 1, 1, -1, 1, -1, -1, 1 };
constexpr float modulationRates[8] = { 0.63f, 0.79f, 0.91f, 1.0f, 1.07f, 1.19f, 1.31f, 1.43f };
constexpr float diffuserMs[4] = { 4.7f, 3.6f, 12.7f, 9.3f };
constexpr float diffuserGain = 0.6f;
constexpr double twoPi = 6.283185307179586;
} // namespace

void ReverbTank::prepare (double fs, float newScale, float preDelayMs, float dampingHz, float newTapGain)
{
    sampleRate = fs;
    scale = newScale;
    tapGain = newTapGain;
    for (int i = 0; i < 8; ++i)
    {
        lengths[i] = static_cast<float> (baseLengthsMs[i] * scale * 0.001 * fs);
        lines[i].setMinimumLength (static_cast<int> (lengths[i] + 0.009 * fs) + 8);
        // Short lines could round a tap down to zero; the minimum of one keeps it on a sample
        // already written.
        tapA[i] = std::max (1, static_cast<int> (lengths[i] * tapAFractions[i]));
        tapB[i] = std::max (1, static_cast<int> (lengths[i] * tapBFractions[i]));
    }
    preDelayLength = std::max (1, static_cast<int> (preDelayMs * 0.001 * fs));
    preDelayLine.setMinimumLength (preDelayLength + 10);
    for (int j = 0; j < 4; ++j)
    {
        diffuserLengths[j] = std::max (1, static_cast<int> (std::max (scale, 0.5f) * diffuserMs[j] * 0.001 * fs));
        diffusers[j].setMinimumLength (diffuserLengths[j] + 10);
    }
    dampingCoefficient = static_cast<float> (onePoleCoefficient (fs, std::min (0.45 * fs, static_cast<double> (dampingHz))));
    // update clamps its decay time to 0.1 or more, so this value never matches and the gains are
    // worked out again for the new lengths.
    decayGainsFor = -1.0;
    clear();
}

void ReverbTank::clear()
{
    for (int i = 0; i < 8; ++i)
    {
        lines[i].clear();
        modulationStart[i] = modulationEnd[i] = 0.0f;
        dampingState[i] = 0.0f;
    }
    preDelayLine.clear();
    for (auto& d : diffusers)
        d.clear();
}

void ReverbTank::update (float decaySeconds, float modDepth, float sharedDepth, double seconds, int count,
                         float dampingFactor)
{
    const double t = std::max (static_cast<double> (decaySeconds), 0.1);
    if (t != decayGainsFor)
    {
        decayGainsFor = t;
        // A 50 ms line with a one second decay gets 10^-0.15, about 0.708 a pass; its 20 passes in
        // that second multiply to 0.001.
        for (int i = 0; i < 8; ++i)
            decayGains[i] = static_cast<float> (std::pow (10.0, -3.0 * lengths[i] / (sampleRate * t))); // -60 dB after t
    }
    // Longer decays pass the damping more often, so each pass gets less of it: a factor of 0.5
    // with a 2 s decay gives 0.25. A factor of zero or below means full damping.
    dampingAmount = dampingFactor > 0.0f ? static_cast<float> (std::clamp (dampingFactor / t, 0.05, 1.0)) : 1.0f;

    const double shared = sharedDepth * std::sin (twoPi * 0.3 * seconds);
    // A delay may move by at most 0.05 samples per sample, which bounds the pitch shift when the
    // depth changes suddenly.
    const float maxStep = 0.05f * static_cast<float> (count);
    for (int i = 0; i < 8; ++i)
    {
        modulationStart[i] = modulationEnd[i];
        const auto target = static_cast<float> (
            (modDepth * scale * std::sin (twoPi * 0.8 * modulationRates[i] * seconds + 0.83 * i) + shared) * 0.001 * sampleRate);
        modulationEnd[i] += std::clamp (target - modulationEnd[i], -maxStep, maxStep);
    }
}

float ReverbTank::readDelay (int i, float h) const noexcept
{
    // The box's lines are shorter than its modulation at high kaputt; a read closer than two
    // samples would reach data not yet written.
    return std::max (2.0f, lengths[i] + modulationStart[i] + (modulationEnd[i] - modulationStart[i]) * h);
}

float ReverbTank::getModulationOffset (int line) const noexcept
{
    return modulationEnd[line];
}

ReverbTank::Output ReverbTank::process (float input, float h) noexcept
{
    float x = preDelayLine.read (preDelayLength);
    preDelayLine.write (input);
    for (int j = 0; j < 4; ++j)
    {
        const float d = diffusers[j].read (diffuserLengths[j]);
        // Feeding d back in and subtracting v on the way out makes an all-pass: it spreads echoes
        // in time while leaving the long-term spectrum flat.
        const float v = x + diffuserGain * d;
        diffusers[j].write (v);
        x = d - diffuserGain * v;
    }
    const float diffused = x;

    // The eight lines' cubic reads as lanes: fetch the four neighbours of every line first, then
    // interpolate and damp all eight together. The arithmetic is the line's own, term by term.
    float pm1[8], p0[8], p1[8], p2[8], t[8];
    for (int i = 0; i < 8; ++i)
    {
        const float delay = readDelay (i, h);
        const int whole = static_cast<int> (delay);
        const float fraction = delay - static_cast<float> (whole);
        const bool onSample = fraction == 0.0f;
        // A delay of 100.25 has its base sample 101 behind the write index and t = 0.75, which
        // lands 100.25 behind. A whole delay uses its own sample with t = 0.
        const int at = lines[i].getWriteIndex() - whole - (onSample ? 0 : 1);
        const int mask = lines[i].getMask();
        const float* b = lines[i].data();
        pm1[i] = b[(at - 1) & mask];
        p0[i] = b[at & mask];
        p1[i] = b[(at + 1) & mask];
        p2[i] = b[(at + 2) & mask];
        t[i] = onSample ? 0.0f : 1.0f - fraction;
    }

    float o[8];
    const float undamped = 1.0f - dampingAmount;
    for (int i = 0; i < 8; ++i)
    {
        const float raw = ((pm1[i] - 2.5f * p0[i] + 2.0f * p1[i] - 0.5f * p2[i]
                            + (0.5f * (p2[i] - pm1[i]) + 1.5f * (p0[i] - p1[i])) * t[i]) * t[i]
                           + 0.5f * (p1[i] - pm1[i])) * t[i] + p0[i];
        dampingState[i] += (raw - dampingState[i]) * dampingCoefficient;
        // dampingAmount blends the low-passed and raw signals: 1 keeps just the low-passed one,
        // 0.25 lets three quarters of the removed highs through.
        o[i] = dampingState[i] + undamped * (raw - dampingState[i]);
    }

    Output out { o[0] + o[2] + o[4] + o[6], o[1] + o[3] + o[5] + o[7] };
    if (tapGain > 0.0f)
    {
        float l = 0.0f, r = 0.0f;
        for (int i = 0; i < 8; ++i)
        {
            l += tapASigns[i] * lines[i].read (tapA[i]);
            r += tapBSigns[i] * lines[i].read (tapB[i]);
        }
        out.left += tapGain * l;
        out.right += tapGain * r;
    }

    float y[8];
    for (int i = 0; i < 8; ++i)
        y[i] = o[i] * decayGains[i];
    // Three rounds of sums and differences apply an 8 by 8 Hadamard matrix. Scaled by 0.35355338,
    // one over the square root of 8, it preserves energy, so the loss in the loop comes from
    // decayGains and damping alone.
    for (int stride = 1; stride < 8; stride <<= 1)
        for (int i = 0; i < 8; i += 2 * stride)
            for (int j = i; j < i + stride; ++j)
            {
                const float a = y[j], b = y[j + stride];
                y[j] = a + b;
                y[j + stride] = a - b;
            }
    // The writes come after every read, the output taps included, so all lines are seen at the
    // same moment.
    for (int i = 0; i < 8; ++i)
        lines[i].write (y[i] * 0.35355338f + diffused);
    return out;
}

} // namespace krvn::dsp
