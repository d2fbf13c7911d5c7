/*
 * Adds a stereo reverb to the signal in place. The sum of both inputs feeds eight damped feedback
 * combs per side in parallel; each side's comb sum goes through four all-passes in series and is
 * then mixed with the dry signal. processStereo cuts a block into runs no longer than the shortest
 * delay line, which lets processRun work on four samples at a time. setParameters sets targets
 * that the smoothers approach as audio runs, while setSampleRate sizes and clears the lines and
 * puts the smoothers straight on their targets.
 */
#include "shared/effects/RoomReverb.h"

#include "shared/tape/TapeMath.h"

#include <algorithm>
#include <cstring>
#include <xmmintrin.h>

namespace brnx
{

namespace
{
using tape_math::Float4;

// The nudge juce::Reverb gives its comb and all-pass memories against denormals; it also rounds
// them, so it stays.
inline float undenormalised (float x) noexcept
{
    // Anything smaller than about 4e-9 is lost when 0.1 is added and comes back as exactly 0.
    // Floating-point settings that let the two steps cancel out would remove the effect.
    x += 0.1f;
    x -= 0.1f;
    return x;
}

// The same two steps in four lanes, so that vector and single-sample code round alike.
inline Float4 undenormalised (Float4 x) noexcept
{
    x += 0.1f;
    x -= 0.1f;
    return x;
}

// The smoother's next n values; a resting one gives its target throughout.
inline void nextValues (juce::SmoothedValue<float>& smoother, float* out, int n) noexcept
{
    if (! smoother.isSmoothing())
    {
        std::fill (out, out + n, smoother.getTargetValue());
        return;
    }
    // This moves the smoother on by n samples, so processRun asks each smoother once per run; a
    // second call would make its ramp run too fast.
    for (int i = 0; i < n; ++i)
        out[i] = smoother.getNextValue();
}

inline Float4 load4 (const float* p) noexcept
{
    // Copying instead of casting the pointer allows any alignment, which the comb stretches need
    // because they start at arbitrary indices.
    Float4 v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

inline void store4 (float* p, Float4 v) noexcept
{
    std::memcpy (p, &v, sizeof v);
}

// rows[k][j] becomes rows[j][k].
inline void transpose (Float4 (&rows)[4]) noexcept
{
    __m128 r0 = (__m128) rows[0], r1 = (__m128) rows[1], r2 = (__m128) rows[2], r3 = (__m128) rows[3];
    _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
    rows[0] = (Float4) r0;
    rows[1] = (Float4) r1;
    rows[2] = (Float4) r2;
    rows[3] = (Float4) r3;
}
} // namespace

// Clears the line in either case, but moves index back to 0 only when the size changes. The
// minimum of one sample keeps longestRun above 0, without which processStereo's loop would not
// advance.
void RoomReverb::Line::setSize (int size)
{
    if (size != (int) buffer.size())
    {
        index = 0;
        buffer.assign ((size_t) std::max (size, 1), 0.0f);
    }
    std::fill (buffer.begin(), buffer.end(), 0.0f);
}

RoomReverb::RoomReverb()
{
    // The parameters go first so that setSampleRate finds targets to settle the smoothers on.
    setParameters (Parameters());
    setSampleRate (44100.0);
}

void RoomReverb::setParameters (const Parameters& newParameters)
{
    const float wet = newParameters.wetLevel * 3.0f;
    dryGain.setTargetValue (newParameters.dryLevel * 2.0f);
    // At width 1 the second gain is 0 and each side hears its own reverb; at width 0 both gains
    // are equal and the reverb is the same on both sides. A wetLevel of 0.5 gives 1.5 and 0 at
    // width 1, or 0.75 and 0.75 at width 0.
    wetGain1.setTargetValue (0.5f * wet * (1.0f + newParameters.width));
    wetGain2.setTargetValue (0.5f * wet * (1.0f - newParameters.width));

    // Freezing shuts off the combs' input and lets their contents circulate undamped at feedback
    // 1. Otherwise a roomSize from 0 to 1 gives a feedback from 0.7 to 0.98, below 1 so that the
    // tail dies away. gain is not smoothed and changes at once.
    const bool frozen = newParameters.freezeMode >= 0.5f;
    gain = frozen ? 0.0f : 0.015f;
    parameters = newParameters;
    damping.setTargetValue (frozen ? 0.0f : parameters.damping * 0.4f);
    feedback.setTargetValue (frozen ? 1.0f : parameters.roomSize * 0.28f + 0.7f);
}

void RoomReverb::setSampleRate (double sampleRate)
{
    static constexpr int combTunings[numCombs] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 }; // at 44100 Hz
    static constexpr int allPassTunings[numAllPasses] = { 556, 441, 341, 225 };
    constexpr int stereoSpread = 23;
    const int rate = (int) sampleRate;

    for (int i = 0; i < numCombs; ++i)
    {
        // The left side's combs take the first half of the array and the right side's the second,
        // an order processRun relies on when it sums them. The right lines are longer by 23
        // samples at 44100 Hz, which makes the sides differ: the first pair has 1214 and 1239
        // samples at 48 kHz.
        combs[i].setSize ((rate * combTunings[i]) / 44100);
        combs[numCombs + i].setSize ((rate * (combTunings[i] + stereoSpread)) / 44100);
    }
    for (int i = 0; i < numAllPasses; ++i)
    {
        allPasses[0][i].setSize ((rate * allPassTunings[i]) / 44100);
        allPasses[1][i].setSize ((rate * (allPassTunings[i] + stereoSpread)) / 44100);
    }
    std::fill (std::begin (lasts), std::end (lasts), 0.0f);

    // A run never reaches further than the shortest line, so nothing is read within the run
    // that the run itself wrote.
    longestRun = maxRun;
    for (const auto& line : combs)
        longestRun = std::min (longestRun, (int) line.buffer.size());
    for (const auto& channel : allPasses)
        for (const auto& line : channel)
            longestRun = std::min (longestRun, (int) line.buffer.size());

    constexpr double smoothTime = 0.01;
    // reset ends a ramp at its target and sets the length of later ones, 10 ms or 480 samples at
    // 48 kHz.
    damping.reset (sampleRate, smoothTime);
    feedback.reset (sampleRate, smoothTime);
    dryGain.reset (sampleRate, smoothTime);
    wetGain1.reset (sampleRate, smoothTime);
    wetGain2.reset (sampleRate, smoothTime);
}

// Silences the lines and damping memories but leaves indices and smoothers alone; in a line full
// of zeros the position makes no difference.
void RoomReverb::reset()
{
    for (auto& line : combs)
        std::fill (line.buffer.begin(), line.buffer.end(), 0.0f);
    for (auto& channel : allPasses)
        for (auto& line : channel)
            std::fill (line.buffer.begin(), line.buffer.end(), 0.0f);
    std::fill (std::begin (lasts), std::end (lasts), 0.0f);
}

void RoomReverb::processStereo (float* left, float* right, int numSamples) noexcept
{
    for (int offset = 0; offset < numSamples; offset += longestRun)
        processRun (left + offset, right + offset, std::min (longestRun, numSamples - offset));
}

void RoomReverb::processRun (float* left, float* right, int n) noexcept
{
    // n is at most longestRun and therefore at most maxRun, which the fixed arrays here depend on.
    constexpr int lanes = 2 * numCombs;
    float input[maxRun], damp[maxRun], keep[maxRun], feed[maxRun];
    for (int i = 0; i < n; ++i)
        input[i] = (left[i] + right[i]) * gain;
    nextValues (damping, damp, n);
    nextValues (feedback, feed, n);
    for (int i = 0; i < n; ++i)
        keep[i] = 1.0f - damp[i];

    // Each comb works its stretch of the run in place in its buffer; only a stretch that wraps
    // round the end is copied out and back. A sample of a comb is read before it is written, and
    // the run never reaches a sample it wrote itself.
    alignas (16) float wrapped[lanes][maxRun];
    float* stretch[lanes];
    for (int c = 0; c < lanes; ++c)
    {
        float* buffer = combs[c].buffer.data();
        const int size = (int) combs[c].buffer.size();
        const int p = combs[c].index;
        // A comb of 1214 samples at index 1200 has 14 left before its end, so a run of 32 takes
        // those 14 and then 18 from the start.
        const int first = std::min (n, size - p);
        if (first == n)
            stretch[c] = buffer + p;
        else
        {
            std::copy (buffer + p, buffer + p + first, wrapped[c]);
            std::copy (buffer, buffer + (n - first), wrapped[c] + first);
            stretch[c] = wrapped[c];
        }
    }

    // The combs are summed in their order, from zero, as the reference accumulates them.
    alignas (16) float outs[2][maxRun];
    // The combs' damping memories, four per vector, kept in locals during the run and stored back
    // after both loops.
    Float4 last[4] = { load4 (lasts), load4 (lasts + 4), load4 (lasts + 8), load4 (lasts + 12) };
    int i = 0;
    // Four samples at a time: a group of four combs' stretches is turned so that a vector holds
    // one sample of the four, stepped, and turned back.
    for (; i + 4 <= n; i += 4)
    {
        Float4 sums[2] = {};
        for (int v = 0; v < 4; ++v)
        {
            const int c = 4 * v;
            Float4 rows[4] = { load4 (stretch[c] + i), load4 (stretch[c + 1] + i),
                               load4 (stretch[c + 2] + i), load4 (stretch[c + 3] + i) };
            // Before the turn a row holds four successive samples of one comb, so adding rows
            // yields four output samples at once. Groups 0 and 1 belong to the left side, 2 and 3
            // to the right.
            for (int k = 0; k < 4; ++k)
                sums[v / 2] += rows[k];
            transpose (rows);
            // These steps have to go in time order, because last[v] passes from one sample to the
            // next; the four lanes are separate combs and do not depend on each other.
            for (int s = 0; s < 4; ++s)
            {
                // The comb's output is low-passed into last, then scaled by the feedback and added
                // to the input as the new buffer content. Adding a scalar to a zero vector spreads
                // it over the lanes.
                last[v] = undenormalised ((rows[s] * (Float4 {} + keep[i + s])) + (last[v] * (Float4 {} + damp[i + s])));
                rows[s] = undenormalised ((Float4 {} + input[i + s]) + (last[v] * (Float4 {} + feed[i + s])));
            }
            transpose (rows);
            for (int k = 0; k < 4; ++k)
                store4 (stretch[c + k] + i, rows[k]);
        }
        store4 (outs[0] + i, sums[0]);
        store4 (outs[1] + i, sums[1]);
    }
    // The last one to three samples of a run, with the same operations in the same order as the
    // vector loop.
    for (; i < n; ++i)
    {
        const Float4 d = Float4 {} + damp[i];
        const Float4 k = Float4 {} + keep[i];
        const Float4 f = Float4 {} + feed[i];
        const Float4 x = Float4 {} + input[i];
        float sums[2] = {};
        for (int v = 0; v < 4; ++v)
        {
            const int c = 4 * v;
            const Float4 output { stretch[c][i], stretch[c + 1][i], stretch[c + 2][i], stretch[c + 3][i] };
            for (int j = 0; j < 4; ++j)
                sums[v / 2] += output[j];
            last[v] = undenormalised ((output * k) + (last[v] * d));
            const Float4 w = undenormalised (x + (last[v] * f));
            for (int j = 0; j < 4; ++j)
                stretch[c + j][i] = w[j];
        }
        outs[0][i] = sums[0];
        outs[1][i] = sums[1];
    }
    for (int v = 0; v < 4; ++v)
        store4 (lasts + 4 * v, last[v]);

    // index has not moved yet, so first comes out as it did when the stretches were set up.
    // Wrapped stretches go back to both ends of the buffer before index moves on; the others were
    // changed in place.
    for (int c = 0; c < lanes; ++c)
    {
        float* buffer = combs[c].buffer.data();
        const int size = (int) combs[c].buffer.size();
        const int p = combs[c].index;
        const int first = std::min (n, size - p);
        if (first < n)
        {
            std::copy (wrapped[c], wrapped[c] + first, buffer + p);
            std::copy (wrapped[c] + first, wrapped[c] + n, buffer);
        }
        // Keeps index below size: 1200 plus 32 in a line of 1214 gives 18, and a run that ends
        // exactly at the end gives 0.
        combs[c].index = first < n ? n - first : (p + n == size ? 0 : p + n);
    }

    // The all-passes in series, each over the whole run; within a run a sample's buffered value
    // is one written at least a line's length earlier, so four samples go at a time.
    for (int ch = 0; ch < 2; ++ch)
        for (auto& line : allPasses[ch])
        {
            float* buffer = line.buffer.data();
            const int size = (int) line.buffer.size();
            // Input and output share outs[ch], so one line's result is the next line's input.
            float* x = outs[ch];
            int done = 0;
            while (done < n)
            {
                // Stops at the buffer's end, so a run that wraps takes two rounds: index 230 in a
                // line of 244 does 14 samples and then the rest from 0.
                const int length = std::min (n - done, size - line.index);
                float* b = buffer + line.index;
                float* in = x + done;
                int s = 0;
                for (; s + 4 <= length; s += 4)
                {
                    // Both values are read before either place is overwritten, since the line and
                    // the signal are updated in place.
                    const Float4 buffered = load4 (b + s);
                    const Float4 value = load4 (in + s);
                    store4 (b + s, undenormalised (value + (buffered * 0.5f)));
                    store4 (in + s, buffered - value);
                }
                for (; s < length; ++s)
                {
                    const float buffered = b[s];
                    const float value = in[s];
                    b[s] = undenormalised (value + (buffered * 0.5f));
                    in[s] = buffered - value;
                }
                done += length;
                line.index += length;
                if (line.index == size)
                    line.index = 0;
            }
        }

    float dry[maxRun], wet1[maxRun], wet2[maxRun];
    nextValues (dryGain, dry, n);
    nextValues (wetGain1, wet1, n);
    nextValues (wetGain2, wet2, n);
    for (int i = 0; i < n; ++i)
    {
        const float outL = outs[0][i];
        const float outR = outs[1][i];
        // The first wet gain carries a side's own reverb, the second the opposite side's. Until
        // here left and right still hold the input, which the dry part needs.
        left[i] = outL * wet1[i] + outR * wet2[i] + left[i] * dry[i];
        right[i] = outR * wet1[i] + outL * wet2[i] + right[i] * dry[i];
    }
}

} // namespace brnx
