#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "plugins/quenbry/engine/Fog.h"

namespace qnby::dsp
{
// Plate reverb (input diffusers, figure-of-eight tank with modulated all-passes) with an
// octave-up shimmer loop fed back into its input. Audio thread.
class Halo
{
public:
    static constexpr double referenceRate = 29761.0;

    enum LineIndex
    {
        preDelayLine = 0,
        diffuser1,
        diffuser2,
        diffuser3,
        diffuser4,
        leftModulated,
        leftDelay1,
        leftAllPass,
        leftDelay2,
        rightModulated,
        rightDelay1,
        rightAllPass,
        rightDelay2,
        shimmerLine,
        numLines
    };

    void prepare (double newSampleRate);
    void setDecay (float seconds);
    void setPreDelay (float seconds);
    void reset();
    StereoSample process (float inLeft, float inRight);

    int scaled (int samplesAtReferenceRate) const;
    int getLineSize (int line) const { return (int) lines[(size_t) line].buffer.size(); }
    int getPreDelayLineSize() const { return getLineSize (preDelayLine); }
    float getDecayFactor() const { return decay; }
    float getDecayTime() const { return decayTime; }

    // Written by the audio block each block.
    std::int32_t preDelay = 1;
    float shimmerAmount = 0.0f;

    // Delays in samples at the prepared rate, for inspection.
    std::array<int, 4> diffuserDelays {};
    int leftModulatedBase = 0, rightModulatedBase = 0, excursion = 0;
    int leftAllPassDelay = 0, rightAllPassDelay = 0;
    std::array<int, 4> tankDelays {}; // left 1, left 2, right 1, right 2

private:
    struct Line
    {
        std::vector<float> buffer;
        std::int32_t position = 0;

        void write (float x)
        {
            buffer[(size_t) position] = x;
            if (++position >= (std::int32_t) buffer.size())
                position = 0;
        }
        // The sample written k writes ago, counted from the next write (k >= 1).
        float back (int k) const
        {
            auto index = position - k;
            if (index < 0)
                index += (std::int32_t) buffer.size();
            return buffer[(size_t) index];
        }
        float backFractional (double k) const
        {
            const int whole = (int) k;
            const auto fraction = (float) (k - whole);
            const float newer = back (whole);
            const float older = back (whole + 1);
            return newer + (older - newer) * fraction;
        }
    };

    float allPass (Line& line, float x, int delay, float g);
    // The plate's output taps, left then right: a line and a delay at the reference rate. The
    // delays at the prepared rate are fixed in prepare.
    struct OutputTap
    {
        int line, delayAtReference;
    };
    static constexpr int numOutputTaps = 14;
    static const std::array<OutputTap, numOutputTaps> outputTaps;
    std::array<int, numOutputTaps> outputTapDelays {};
    float tap (int index) const
    {
        return lines[(size_t) outputTaps[(size_t) index].line].back (outputTapDelays[(size_t) index]);
    }

    double sampleRate = 48000.0;
    std::array<Line, numLines> lines;
    float decay = 0.5f, decayDiffusion2 = 0.5f;
    float bandwidthState = 0, leftDamping = 0, rightDamping = 0;
    float leftTankOut = 0, rightTankOut = 0, shimmerFeedback = 0;
    float envelope = 0, envelopeDecay = 0;
    float decayTime = -1.0f;
    double lfoPhase1 = 0, lfoPhase2 = 0, lfoIncrement = 0, shimmerPhase = 0, shimmerIncrement = 0;
};
} // namespace qnby::dsp
