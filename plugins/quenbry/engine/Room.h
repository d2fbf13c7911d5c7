/*
 * Declares a stereo reverb whose delay memory is allocated in prepare, so processing itself
 * allocates nothing.
 */
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "plugins/quenbry/engine/Fog.h"

namespace qnby::dsp
{
// Eight-line feedback delay network with a Householder matrix. Audio thread.
class Room
{
public:
    static constexpr int numLines = 8;

    void prepare (double newSampleRate);
    // Seconds for a 60 dB fall, clamped to 0.3 to 30; an unchanged value costs no recomputation.
    void setDecay (float seconds);
    void reset();
    StereoSample process (float inLeft, float inRight);

    float getDecay() const { return decay; }
    float getLineGain (int line) const { return gains[(size_t) line]; }
    int getLineLength (int line) const { return lengths[(size_t) line]; }

private:
    double sampleRate = 48000.0;
    std::array<std::vector<float>, numLines> lines;
    std::array<std::int32_t, numLines> lengths {};
    // One index both reads and writes, so a sample returns exactly lengths[i] calls later.
    std::array<std::int32_t, numLines> positions {};
    std::array<float, numLines> gains {};
    std::array<float, numLines> damping {};
    float dampingCoefficient = 0.0f;
    float decay = -1.0f;
};
} // namespace qnby::dsp
