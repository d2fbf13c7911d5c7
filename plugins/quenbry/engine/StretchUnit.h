#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "plugins/quenbry/engine/ReplyPlan.h"
#include "plugins/quenbry/engine/StretchAdapter.h"
#include "plugins/quenbry/engine/ZeroedBuffer.h"

namespace qnby::dsp
{
// A snippet needs the stretch library when it is pitched or plays at another speed (a NaN in
// either counts as needing it).
inline bool needsStretching (const SnippetSpec& s)
{
    return ! (s.pitch == 0.0f) || ! (s.rate == 1.0f);
}

// Memory position of input frame i of a snippet.
inline std::int64_t inputPosition (const SnippetSpec& s, std::int64_t i)
{
    return s.reversed ? s.end - 1 - i : s.start + i;
}

// One library stretcher with its input buffers and the snippet it renders, 256 frames a block.
// Used by one thread at a time: the audio thread or the stretch worker, as the job protocol says.
struct StretchUnit
{
    static constexpr int blockFrames = 256;

    StretchAdapter stretcher;
    std::array<std::vector<float>, 2> inputBuffers;
    SnippetSpec snippet;
    std::int64_t seekLength = 0;
    std::int64_t inputConsumed = 0;
    std::int64_t outputProduced = 0;

    static int blockSamplesFor (float rate) { return (int) (0.12f * rate); }
    static int intervalSamplesFor (float rate) { return (int) (0.03f * rate); }
    static StretchAdapter::Latencies latenciesFor (double sampleRate)
    {
        const auto rate = (float) sampleRate;
        return StretchAdapter::latenciesFor (blockSamplesFor (rate), intervalSamplesFor (rate));
    }

    void prepare (double sampleRate)
    {
        const auto rate = (float) sampleRate;
        stretcher.configure (2, blockSamplesFor (rate), intervalSamplesFor (rate), rate);
        const auto frames = (size_t) (std::max (stretcher.seekLength (2.0f), 516) + 516);
        for (auto& buffer : inputBuffers)
            assignZeroed (buffer, frames);
    }

    int bufferSize() const { return (int) inputBuffers[0].size(); }

    // read (channel, memory position) gives one input sample.
    template <typename Reader>
    void start (const SnippetSpec& s, Reader&& read)
    {
        snippet = s;
        outputProduced = 0;
        stretcher.restart();
        stretcher.setTransposeSemitones (snippet.pitch, 0.0f);
        seekLength = std::min (stretcher.seekLength (snippet.rate), bufferSize());
        fillInput (0, (int) seekLength, read);
        const float* inputs[2] = { inputBuffers[0].data(), inputBuffers[1].data() };
        stretcher.outputSeek (inputs, (int) seekLength);
        inputConsumed = seekLength;
    }

    template <typename Reader>
    void renderBlock (float* left, float* right, Reader&& read)
    {
        const std::int64_t wanted = seekLength + (std::int64_t) std::llrint ((double) (outputProduced + blockFrames) * (double) snippet.rate)
                            - inputConsumed;
        const int n = (int) std::clamp (wanted, (std::int64_t) 0, (std::int64_t) bufferSize());
        fillInput (inputConsumed, n, read);
        const float* inputs[2] = { inputBuffers[0].data(), inputBuffers[1].data() };
        float* outputs[2] = { left, right };
        stretcher.process (inputs, n, outputs, blockFrames);
        inputConsumed += n;
        outputProduced += blockFrames;
    }

private:
    template <typename Reader>
    void fillInput (std::int64_t firstFrame, int n, Reader& read)
    {
        for (int k = 0; k < n; ++k)
        {
            const auto position = inputPosition (snippet, firstFrame + k);
            inputBuffers[0][(size_t) k] = read (0, position);
            inputBuffers[1][(size_t) k] = read (1, position);
        }
    }
};
} // namespace qnby::dsp
