#include "plugins/korvalen/engine/rotor/PlateRoom.h"

#include "plugins/korvalen/engine/dsp/FilterDesign.h"
#include "plugins/korvalen/engine/dsp/SlowSines.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>

namespace krvn::dsp
{
namespace
{
constexpr double referenceRate = 29761.0;
constexpr int diffuserLengths[4] = { 142, 107, 379, 277 };
constexpr float diffuserGains[4] = { 0.75f, 0.75f, 0.625f, 0.625f };
constexpr int modulatedLengths[2] = { 672, 908 };
constexpr int firstDelayLengths[2] = { 4453, 4217 };
constexpr int secondAllPassLengths[2] = { 1800, 2656 };
constexpr int secondDelayLengths[2] = { 3720, 3163 };
// Output taps. Left: 4217 (+266, +2974), all-pass 2656 (-1913), 3163 (+1996), 4453 (-1990),
// all-pass 1800 (-187), 3720 (-1066); right: the same lines of the other half.
constexpr int leftTapLengths[7] = { 266, 2974, 1913, 1996, 1990, 187, 1066 };
constexpr int rightTapLengths[7] = { 353, 3627, 1228, 2673, 2111, 335, 121 };
} // namespace

void PlateRoom::Line::allocate (int newLength, int margin)
{
    length = std::max (1, newLength);
    size = length + std::max (2, margin);
    buffer.assign (static_cast<size_t> (size), 0.0f);
    writeIndex = 0;
}

void PlateRoom::Line::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    writeIndex = 0;
}

void PlateRoom::Line::readRun (int delay, int count, float* out) const noexcept
{
    int i = writeIndex - delay;
    if (i < 0)
        i += size;
    const int beforeWrap = std::min (count, size - i);
    copyShortRun (buffer.data() + i, beforeWrap, out);
    copyShortRun (buffer.data(), count - beforeWrap, out + beforeWrap);
}

int PlateRoom::scaled (int lengthAt29761) const noexcept
{
    return std::max (1, static_cast<int> (std::lround (lengthAt29761 * sampleRate / referenceRate)));
}

void PlateRoom::prepare (double fs)
{
    sampleRate = fs;
    preDelay.allocate (std::max (1, static_cast<int> (0.008 * fs)), 4);
    makeHighPass (inputHighPass, fs, 150.0, 0.7);
    bandwidthCoefficient = static_cast<float> (onePoleCoefficient (fs, 6500.0));
    for (int j = 0; j < 4; ++j)
        diffusers[j].allocate (scaled (diffuserLengths[j]), 4);
    excursion = static_cast<float> (16.0 * fs / referenceRate);
    for (int h = 0; h < 2; ++h)
    {
        modulated[h].allocate (scaled (modulatedLengths[h]), 4 + static_cast<int> (std::ceil (excursion)));
        firstDelay[h].allocate (scaled (firstDelayLengths[h]), 4);
        secondAllPass[h].allocate (scaled (secondAllPassLengths[h]), 4);
        secondDelay[h].allocate (scaled (secondDelayLengths[h]), 4);
        makeHighPass (outputHighPass[h], fs, 120.0, 0.7);
    }
    dampingCoefficient = static_cast<float> (onePoleCoefficient (fs, 4500.0));
    phaseStep = 6.283185307179586 * 0.7 / fs;
    stepSine = std::sin (phaseStep);
    stepCosine = std::cos (phaseStep);
    decayCoefficient = static_cast<float> (timeCoefficient (fs, 0.05));
    for (int t = 0; t < 7; ++t)
    {
        leftTaps[t] = scaled (leftTapLengths[t]);
        rightTaps[t] = scaled (rightTapLengths[t]);
    }

    // A block may run each line's reads before its writes when every read reaches back at least
    // a block; the output taps, read after the block's writes, a sample more, and none may wrap
    // onto the block's own writes.
    blockLimit = maxBlock;
    const auto within = [this] (const Line& line) { blockLimit = std::min (blockLimit, line.length); };
    within (preDelay);
    for (const auto& d : diffusers)
        within (d);
    for (int h = 0; h < 2; ++h)
    {
        within (firstDelay[h]);
        within (secondAllPass[h]);
        within (secondDelay[h]);
        blockLimit = std::min (blockLimit, static_cast<int> (static_cast<float> (modulated[h].length) - excursion));
    }
    const auto leftTapLines = tapLines (0);
    const auto rightTapLines = tapLines (1);
    for (int t = 0; t < 7; ++t)
        blockLimit = std::min ({ blockLimit, leftTaps[t] - 1, leftTapLines[t]->size - leftTaps[t], rightTaps[t] - 1,
                                 rightTapLines[t]->size - rightTaps[t] });
    reset();
}

void PlateRoom::reset() noexcept
{
    SpreadClear now;
    queueLineClears (now);
    now.finish();
    restart();
}

void PlateRoom::queueLineClears (SpreadClear& later) noexcept
{
    const auto queue = [&later] (Line& line) {
        later.add (line.buffer.data(), line.buffer.size());
        line.writeIndex = 0;
    };
    queue (preDelay);
    for (auto& d : diffusers)
        queue (d);
    for (int h = 0; h < 2; ++h)
    {
        queue (modulated[h]);
        queue (firstDelay[h]);
        queue (secondAllPass[h]);
        queue (secondDelay[h]);
    }
}

void PlateRoom::restart() noexcept
{
    inputHighPass.clear();
    bandwidthState = 0.0f;
    for (int h = 0; h < 2; ++h)
    {
        dampingState[h] = 0.0f;
        outputHighPass[h].clear();
    }
    phase = 0.0;
    anchorModulation();
    decay = decayTarget;
}

void PlateRoom::anchorModulation() noexcept
{
    slowSineAndCosine (phase, phaseSine, phaseCosine);
}

float PlateRoom::modulatedAllPass (Line& line, float x, float shortening) noexcept
{
    const float d = std::clamp (static_cast<float> (line.length) - shortening, 1.0f, static_cast<float> (line.length - 2));
    const int i = static_cast<int> (d);
    const float f = d - static_cast<float> (i);
    const float delayed = line.read (i) * (1.0f - f) + line.read (i + 1) * f;
    constexpr float gain = -0.7f;
    const float v = x + gain * delayed;
    line.write (v);
    return delayed - gain * v;
}

std::array<const PlateRoom::Line*, 7> PlateRoom::tapLines (int side) const noexcept
{
    const int near = side == 0 ? 1 : 0, far = 1 - near;
    return { &firstDelay[near], &firstDelay[near], &secondAllPass[near], &secondDelay[near],
             &firstDelay[far],  &secondAllPass[far], &secondDelay[far] };
}

PlateRoom::Output PlateRoom::process (float input) noexcept
{
    decay += (decayTarget - decay) * decayCoefficient;

    float x = preDelay.delay (input);
    x = inputHighPass.process (x);
    bandwidthState += (x - bandwidthState) * bandwidthCoefficient;
    x = bandwidthState;
    for (int j = 0; j < 4; ++j)
        x = diffusers[j].allPass (x, diffuserGains[j]);

    phase += phaseStep;
    if (phase >= 6.283185307179586)
        phase -= 6.283185307179586;
    const double sine = phaseSine * stepCosine + phaseCosine * stepSine;
    phaseCosine = phaseCosine * stepCosine - phaseSine * stepSine;
    phaseSine = sine;
    const float shortening[2] = { excursion * static_cast<float> (0.5 + 0.5 * phaseSine),
                                  excursion * static_cast<float> (0.5 + 0.5 * phaseCosine) };

    // Each half takes the other half's last output.
    const float last[2] = { secondDelay[0].read (secondDelay[0].length), secondDelay[1].read (secondDelay[1].length) };
    for (int h = 0; h < 2; ++h)
    {
        float v = modulatedAllPass (modulated[h], x + decay * last[1 - h], shortening[h]);
        v = firstDelay[h].delay (v);
        dampingState[h] += (v - dampingState[h]) * dampingCoefficient;
        v = secondAllPass[h].allPass (dampingState[h] * decay, 0.5f);
        secondDelay[h].delay (v);
    }

    const float left = firstDelay[1].read (leftTaps[0]) + firstDelay[1].read (leftTaps[1]) - secondAllPass[1].read (leftTaps[2])
                       + secondDelay[1].read (leftTaps[3]) - firstDelay[0].read (leftTaps[4])
                       - secondAllPass[0].read (leftTaps[5]) - secondDelay[0].read (leftTaps[6]);
    const float right = firstDelay[0].read (rightTaps[0]) + firstDelay[0].read (rightTaps[1])
                        - secondAllPass[0].read (rightTaps[2]) + secondDelay[0].read (rightTaps[3])
                        - firstDelay[1].read (rightTaps[4]) - secondAllPass[1].read (rightTaps[5])
                        - secondDelay[1].read (rightTaps[6]);
    return { outputHighPass[0].process (left), outputHighPass[1].process (right) };
}

void PlateRoom::processBlock (const float* input, float* left, float* right, int n) noexcept
{
    if (n <= 0)
        return;
    if (n > blockLimit)
    {
        for (int j = 0; j < n; ++j)
        {
            const auto out = process (input[j]);
            left[j] = out.left;
            right[j] = out.right;
        }
        return;
    }

    // Every sample's arithmetic is process's own, in the same order, but stage by stage over the
    // block: each line is read for the whole block before it takes the block's writes. Five
    // recursions wait on nothing the block writes: the decay's glide, the input filters (they
    // read the pre-delay's old samples), the modulation's turning, the damping (it reads the
    // first delays' old samples) and the output high-passes (the taps reach back further than a
    // block). They step side by side in one loop, so each one's waits are filled by the others';
    // what feeds the lines then goes in passes without recursion.

    // The taps as each sample will leave the lines, after its own writes: read now, before the
    // block's writes, one sample nearer. Each run is read where it lies in its line, and each
    // side's seven taps summed in the order of the sample-by-sample sum.
    {
        float copies[7][maxBlock];
        const float* runs[7];
        const auto taps = [this, n, &copies, &runs] (int side, const int (&lengths)[7]) {
            const auto lines = tapLines (side);
            for (int t = 0; t < 7; ++t)
                runs[t] = lines[static_cast<size_t> (t)]->runAt (lengths[t] - 1, n, copies[t]);
        };
        taps (0, leftTaps);
        for (int j = 0; j < n; ++j)
            left[j] = runs[0][j] + runs[1][j] - runs[2][j] + runs[3][j] - runs[4][j] - runs[5][j] - runs[6][j];
        taps (1, rightTaps);
        for (int j = 0; j < n; ++j)
            right[j] = runs[0][j] + runs[1][j] - runs[2][j] + runs[3][j] - runs[4][j] - runs[5][j] - runs[6][j];
    }

    float decays[maxBlock], x[maxBlock], shortening[2][maxBlock], damped[2][maxBlock];
    float d[maxBlock], v[maxBlock];
    // The pre-delay's run, read in place where it lies straight in the line.
    const float* delayed = preDelay.runAt (preDelay.length, n, d);
    for (int h = 0; h < 2; ++h)
        firstDelay[h].readRun (firstDelay[h].length, n, damped[h]);
    {
        // The states in registers through the block: the runs read in place might, for all the
        // compiler knows, overlap them.
        float glide = decay;
        Biquad highPass = inputHighPass;
        float bandwidth = bandwidthState;
        // sin and cos of the modulation as two lanes: lane 0 takes s C + c S, lane 1 c C + (-s) S,
        // which is c C - s S to the bit.
        double turningPhase = phase;
        __m128d turning = _mm_setr_pd (phaseSine, phaseCosine);
        const __m128d stepC = _mm_set1_pd (stepCosine), stepS = _mm_setr_pd (stepSine, -stepSine), half = _mm_set1_pd (0.5);
        const __m128 depth = _mm_set1_ps (excursion);
        // The halves' damping low-passes as lanes 0 and 1.
        __m128 damping = _mm_setr_ps (dampingState[0], dampingState[1], 0.0f, 0.0f);
        const __m128 dampingStep = _mm_set1_ps (dampingCoefficient);
        BiquadPair outputPass (outputHighPass[0], outputHighPass[1]);
        for (int j = 0; j < n; ++j)
        {
            glide += (decayTarget - glide) * decayCoefficient;
            decays[j] = glide;

            const float y = highPass.process (delayed[j]);
            bandwidth += (y - bandwidth) * bandwidthCoefficient;
            x[j] = bandwidth;

            turningPhase += phaseStep;
            if (turningPhase >= 6.283185307179586)
                turningPhase -= 6.283185307179586;
            const __m128d swapped = _mm_shuffle_pd (turning, turning, 1);
            turning = _mm_add_pd (_mm_mul_pd (turning, stepC), _mm_mul_pd (swapped, stepS));
            const __m128 both = _mm_mul_ps (depth, _mm_cvtpd_ps (_mm_add_pd (half, _mm_mul_pd (half, turning))));
            shortening[0][j] = _mm_cvtss_f32 (both);
            shortening[1][j] = _mm_cvtss_f32 (_mm_shuffle_ps (both, both, 1));

            damping = damping + (_mm_setr_ps (damped[0][j], damped[1][j], 0.0f, 0.0f) - damping) * dampingStep;
            const __m128 scaled = damping * glide;
            damped[0][j] = _mm_cvtss_f32 (scaled);
            damped[1][j] = _mm_cvtss_f32 (_mm_shuffle_ps (scaled, scaled, 1));

            const __m128 out = outputPass.process (_mm_setr_ps (left[j], right[j], 0.0f, 0.0f));
            left[j] = _mm_cvtss_f32 (out);
            right[j] = _mm_cvtss_f32 (_mm_shuffle_ps (out, out, 1));
        }
        decay = glide;
        inputHighPass.s1 = highPass.s1;
        inputHighPass.s2 = highPass.s2;
        bandwidthState = bandwidth;
        phase = turningPhase;
        phaseSine = _mm_cvtsd_f64 (turning);
        phaseCosine = _mm_cvtsd_f64 (_mm_unpackhi_pd (turning, turning));
        dampingState[0] = _mm_cvtss_f32 (damping);
        dampingState[1] = _mm_cvtss_f32 (_mm_shuffle_ps (damping, damping, 1));
        outputPass.storeTo (outputHighPass[0], outputHighPass[1]);
    }
    preDelay.writeRun (input, n);

    for (int k = 0; k < 4; ++k)
    {
        const float gain = diffuserGains[k];
        float copy[maxBlock];
        const float* late = diffusers[k].runAt (diffusers[k].length, n, copy);
        for (int j = 0; j < n; ++j)
        {
            v[j] = x[j] + gain * late[j];
            x[j] = late[j] - gain * v[j];
        }
        diffusers[k].writeRun (v, n);
    }

    // Each half takes the other half's last output.
    float lastCopy[2][maxBlock];
    const float* const last[2] = { secondDelay[0].runAt (secondDelay[0].length, n, lastCopy[0]),
                                   secondDelay[1].runAt (secondDelay[1].length, n, lastCopy[1]) };
    for (int h = 0; h < 2; ++h)
    {
        constexpr float gain = -0.7f;
        auto& line = modulated[h];
        const float longest = static_cast<float> (line.length - 2);
        int whole[maxBlock];
        float fraction[maxBlock], nearerCopy[maxBlock], fartherCopy[maxBlock];
        const float* nearer = nearerCopy;
        const float* farther = fartherCopy;
        for (int j = 0; j < n; ++j)
        {
            const float at = std::clamp (static_cast<float> (line.length) - shortening[h][j], 1.0f, longest);
            whole[j] = static_cast<int> (at);
            fraction[j] = at - static_cast<float> (whole[j]);
        }
        // Each sample reads the line as it stood then, j writes ago less; the modulation moves
        // so slowly that a block mostly reads at one whole delay, two straight runs.
        int moved = 0;
        for (int j = 1; j < n; ++j)
            moved |= whole[j] ^ whole[0];
        if (moved == 0)
        {
            nearer = line.runAt (whole[0], n, nearerCopy);
            farther = line.runAt (whole[0] + 1, n, fartherCopy);
        }
        else
            for (int j = 0; j < n; ++j)
            {
                nearerCopy[j] = line.read (whole[j] - j);
                fartherCopy[j] = line.read (whole[j] + 1 - j);
            }
        for (int j = 0; j < n; ++j)
        {
            const float into = x[j] + decays[j] * last[1 - h][j];
            const float late = nearer[j] * (1.0f - fraction[j]) + farther[j] * fraction[j];
            v[j] = into + gain * late;
            d[j] = late - gain * v[j];
        }
        line.writeRun (v, n);
        firstDelay[h].writeRun (d, n);
    }
    for (int h = 0; h < 2; ++h)
    {
        float copy[maxBlock];
        const float* late = secondAllPass[h].runAt (secondAllPass[h].length, n, copy);
        for (int j = 0; j < n; ++j)
        {
            v[j] = damped[h][j] + 0.5f * late[j];
            d[j] = late[j] - 0.5f * v[j];
        }
        secondAllPass[h].writeRun (v, n);
        secondDelay[h].writeRun (d, n);
    }
}

} // namespace krvn::dsp
