#pragma once

#include "plugins/korvalen/engine/dsp/DelayLine.h"

#include <algorithm>

namespace krvn::dsp
{

// The `count` samples of a line from the one written `delay` writes ago on, oldest first: a
// block's reads taken at once where they all lie behind its writes. Inline, as the copies it
// makes are: a dozen runs a sub-block.
inline void readRun (const DelayLine& line, int delay, int count, float* out) noexcept
{
    const int mask = line.getMask();
    const int start = (line.getWriteIndex() - delay) & mask;
    const int beforeWrap = std::min (count, mask + 1 - start);
    const float* b = line.data();
    copyShortRun (b + start, beforeWrap, out);
    copyShortRun (b, count - beforeWrap, out + beforeWrap);
}

// The same run, read in place: the ring itself where the run lies straight in it, else a copy
// made into `copy` (room for count samples).
inline const float* runAt (const DelayLine& line, int delay, int count, float* copy) noexcept
{
    const int start = (line.getWriteIndex() - delay) & line.getMask();
    if (start + count <= line.getSize())
        return line.data() + start;
    readRun (line, delay, count, copy);
    return copy;
}

// Eight-line feedback delay network with pre-delay, four diffusers, modulated lengths, damping
// and an orthogonal (Hadamard) feedback matrix. The space module holds one per character.
class ReverbTank
{
public:
    struct Output
    {
        float left, right;
    };

    // Audio thread (the host's prepare call): the only call that allocates.
    void prepare (double sampleRate, float scale, float preDelayMs, float dampingHz, float tapGain);
    void clear();
    // clear() whose zeroing `later` does; the tank must not run until `later` has finished.
    void clear (SpreadClear& later);
    // Once per block of `count` samples.
    void update (float decaySeconds, float modDepth, float sharedDepth, double seconds, int count, float dampingFactor);
    // blockFraction: position of the sample in the block (0..1), for the modulation ramp.
    Output process (float input, float blockFraction) noexcept;
    // The block given to update, count (1..maxBlock) samples at once: the same samples as process
    // called with blockFraction i / count for each sample i.
    void processBlock (const float* input, float* left, float* right, int count) noexcept;

    static constexpr int maxBlock = 32;

    float getLineLength (int line) const noexcept { return lengths[line]; }
    float getDecayGain (int line) const noexcept { return decayGains[line]; }
    float getModulationOffset (int line) const noexcept;
    // Where line i is read at fraction h of the block: its length plus the modulation.
    float readDelay (int line, float h) const noexcept;

private:
    float diffuse (float input) noexcept;
    Output feedLines (float diffused, float h) noexcept;
    // The whole samples each line's reads span over a block, nearest and farthest.
    struct Reach
    {
        int nearest[8], farthest[8];
    };
    bool linesReadBeforeWritten (int count, Reach& reach) const noexcept;
    void feedLinesBlock (const float* diffused, float* left, float* right, int count, const Reach& reach) noexcept;
    void countWrites (int count) noexcept;

    double sampleRate = 48000.0;
    float scale = 1.0f;
    DelayLine lines[8];
    float lengths[8] {};
    float modulationStart[8] {}, modulationEnd[8] {};
    float dampingState[8] {};
    float decayGains[8] {};
    double decayGainsFor = -1.0; // the decay time they were computed for
    int tapA[8] {}, tapB[8] {};
    int shortestTap = 1;
    DelayLine preDelayLine;
    int preDelayLength = 1;
    DelayLine diffusers[4];
    int diffuserLengths[4] {};
    float dampingCoefficient = 1.0f;
    float dampingAmount = 1.0f;
    float tapGain = 0.0f;
    // Every line takes one write per sample: a tank that stood idle since its last clear has
    // nothing to clear, and one that ran briefly clears only the start of its lines.
    int writtenSinceClear = 0;
    static constexpr int writesCap = 1 << 30;
};

} // namespace krvn::dsp
