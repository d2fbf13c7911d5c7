#pragma once

#include "plugins/korvalen/engine/dsp/Biquad.h"
#include "plugins/korvalen/engine/dsp/ShortCopy.h"
#include "plugins/korvalen/engine/dsp/SpreadClear.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace krvn::dsp
{

// The rotor's room: a figure-eight plate tank whose delay lengths are given at 29761 Hz and
// scaled to the running rate.
class PlateRoom
{
public:
    struct Output
    {
        float left, right;
    };

    // Audio thread (the host's prepare call): the only call that allocates.
    void prepare (double sampleRate);
    void reset() noexcept;
    // reset() in two halves: the lines' zeroing, which `later` does, and the rest.
    void queueLineClears (SpreadClear& later) noexcept;
    void restart() noexcept;
    void setDecay (float target) noexcept { decayTarget = target; }
    Output process (float input) noexcept;
    // count (1..maxBlock) samples at once: the same samples as process called for each in turn.
    void processBlock (const float* input, float* left, float* right, int count) noexcept;
    static constexpr int maxBlock = 32;
    // Takes sin and cos of the modulation phase afresh; once per sub-block, between which
    // process turns them sample by sample.
    void anchorModulation() noexcept;

    // A delay length given at 29761 Hz, at the prepared rate (at least 1).
    int scaled (int lengthAt29761) const noexcept;

private:
    // Wraps by comparison; holds its length plus a margin.
    struct Line
    {
        std::vector<float> buffer = std::vector<float> (4, 0.0f);
        int size = 4;
        int writeIndex = 0;
        int length = 1;

        void allocate (int newLength, int margin);
        void clear() noexcept;
        void write (float x) noexcept
        {
            buffer[static_cast<std::size_t> (writeIndex)] = x;
            if (++writeIndex >= size)
                writeIndex = 0;
        }
        // The sample written `delay` writes ago (1 = the last one).
        float read (int delay) const noexcept
        {
            int i = writeIndex - delay;
            if (i < 0)
                i += size;
            return buffer[static_cast<std::size_t> (i)];
        }
        float allPass (float x, float gain) noexcept
        {
            const float d = read (length);
            const float v = x + gain * d;
            write (v);
            return d - gain * v;
        }
        float delay (float x) noexcept
        {
            const float d = read (length);
            write (x);
            return d;
        }
        // The `count` samples from the one written `delay` writes ago on, oldest first.
        void readRun (int delay, int count, float* out) const noexcept;
        // The same run in place where it lies straight in the buffer, else copied into `copy`.
        const float* runAt (int delay, int count, float* copy) const noexcept
        {
            int i = writeIndex - delay;
            if (i < 0)
                i += size;
            if (i + count <= size)
                return buffer.data() + i;
            readRun (delay, count, copy);
            return copy;
        }
        // Writes `count` samples in turn: a block's worth, in at most two straight pieces.
        void writeRun (const float* x, int count) noexcept
        {
            const int beforeWrap = std::min (count, size - writeIndex);
            copyShortRun (x, beforeWrap, buffer.data() + writeIndex);
            copyShortRun (x + beforeWrap, count - beforeWrap, buffer.data());
            writeIndex += count;
            if (writeIndex >= size)
                writeIndex -= size;
        }
    };

    float modulatedAllPass (Line& line, float x, float shortening) noexcept;
    // The lines that the left (side 0) or right (side 1) output's taps read, in the taps' order.
    std::array<const Line*, 7> tapLines (int side) const noexcept;

    double sampleRate = 48000.0;
    Line preDelay;
    Biquad inputHighPass;
    float bandwidthState = 0.0f, bandwidthCoefficient = 1.0f;
    Line diffusers[4];
    Line modulated[2], firstDelay[2], secondAllPass[2], secondDelay[2];
    float dampingState[2] {};
    float dampingCoefficient = 1.0f;
    float excursion = 16.0f;
    double phase = 0.0, phaseStep = 0.0;
    double phaseSine = 0.0, phaseCosine = 1.0, stepSine = 0.0, stepCosine = 1.0;
    float decay = 0.26f, decayTarget = 0.26f, decayCoefficient = 0.0f;
    int leftTaps[7] {}, rightTaps[7] {};
    // The longest block whose reads all reach samples written before it.
    int blockLimit = 1;
    Biquad outputHighPass[2];
};

} // namespace krvn::dsp
