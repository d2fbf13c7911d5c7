#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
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
    // Output frames the snippet will be asked for; the library is fed no further input once it
    // holds all of them.
    std::int64_t outputWanted = 0;
    // The most input frames one block or seek may take; they are read into the buffers and
    // handed to the library a piece at a time.
    int inputCapacity = 0;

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
        inputCapacity = std::max (stretcher.seekLength (2.0f), 516) + 516;
        const auto pieceFrames = (size_t) std::min (inputCapacity, StretchAdapter::maxChunk);
        for (auto& buffer : inputBuffers)
            assignZeroed (buffer, pieceFrames);
    }

    int bufferSize() const { return inputCapacity; }

    // read (channel, memory position) gives one input sample; frames is how many output frames
    // will be asked for.
    template <typename Reader>
    void start (const SnippetSpec& s, Reader&& read, std::int64_t frames = std::numeric_limits<std::int64_t>::max())
    {
        snippet = s;
        outputProduced = 0;
        outputWanted = frames;
        stretcher.restart();
        stretcher.setTransposeSemitones (snippet.pitch, 0.0f);
        seekLength = std::min (stretcher.seekLength (snippet.rate), bufferSize());
        stretcher.beginSeek ((int) seekLength);
        feedInput (0, (int) seekLength, read);
        inputConsumed = seekLength;
    }

    template <typename Reader>
    void renderBlock (float* left, float* right, Reader&& read)
    {
        const std::int64_t wanted = seekLength + (std::int64_t) std::llrint ((double) (outputProduced + blockFrames) * (double) snippet.rate)
                            - inputConsumed;
        // Input beyond what the last block asked for only makes output nobody plays, and the
        // library's output never depends on input it has not been handed yet.
        const auto still = outputWanted - outputProduced;
        const bool allMade = still <= stretcher.buffered()
                             && (still + blockFrames - 1) / blockFrames * blockFrames <= stretcher.buffered();
        const int n = allMade ? 0 : (int) std::clamp (wanted, (std::int64_t) 0, (std::int64_t) bufferSize());
        stretcher.beginProcess (n, blockFrames);
        feedInput (inputConsumed, n, read);
        float* outputs[2] = { left, right };
        stretcher.deliver (outputs, blockFrames);
        inputConsumed += n;
        outputProduced += blockFrames;
    }

private:
    // Pieces as long as the library's own chunks, so it is handed the same calls as for one run.
    template <typename Reader>
    void feedInput (std::int64_t firstFrame, int n, Reader& read)
    {
        const float* inputs[2] = { inputBuffers[0].data(), inputBuffers[1].data() };
        const int pieceFrames = (int) inputBuffers[0].size();
        for (int done = 0; done < n && pieceFrames > 0;)
        {
            const int piece = std::min (n - done, pieceFrames);
            for (int k = 0; k < piece; ++k)
            {
                const auto position = inputPosition (snippet, firstFrame + done + k);
                inputBuffers[0][(size_t) k] = read (0, position);
                inputBuffers[1][(size_t) k] = read (1, position);
            }
            stretcher.feedInput (inputs, piece);
            done += piece;
        }
    }
};
} // namespace qnby::dsp
