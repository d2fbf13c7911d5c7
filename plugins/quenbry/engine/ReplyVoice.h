/*
 * Declares the player for a reply, in which a single sample counter drives snippet changes, fades
 * and the reported memory position.
 */
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "plugins/quenbry/engine/Fog.h"
#include "plugins/quenbry/engine/SnippetStretcher.h"

namespace qnby::dsp
{
// Plays one reply plan: snippets end to end, the first faded in, neighbours cross-faded with
// equal power, the last faded out. Audio thread only.
class ReplyVoice
{
public:
    ReplyVoice();

    void prepare (double sampleRate, StretchFarm* farmToUse);
    void start (const ReplyPlan& newPlan, const MemoryRecorder& memory, std::int64_t now);
    StereoSample render (const MemoryRecorder& memory, std::int64_t now);
    void reset();
    void stop();
    std::int64_t currentPosition() const;
    void prefetchJobs (std::int64_t now);
    float snippetGain (int i, std::int64_t age) const;

    bool isPlaying() const { return playing; }
    int getCurrentSnippet() const { return currentSnippet; }
    const ReplyPlan& getPlan() const { return plan; }
    std::int64_t getTotalLength() const { return totalLength; }
    std::int64_t getCrossFadeLength() const { return crossFadeLength; }
    // Entries at or beyond the plan's count may be left from an earlier reply, and i is not
    // range-checked.
    std::int64_t getSnippetLength (int i) const { return snippetLength[(size_t) i]; }

private:
    ReplyPlan plan;
    std::array<std::int64_t, ReplyPlan::maxSnippets> snippetStart {};
    std::array<std::int64_t, ReplyPlan::maxSnippets> snippetLength {};
    std::array<std::unique_ptr<SnippetStretcher>, 2> stretchers;
    // A handle stays here only from its request until the snippet's stretcher takes it; -1 means
    // none is held.
    std::array<std::int32_t, ReplyPlan::maxSnippets> jobHandles {};
    // Not owned. When null, no jobs are requested and the stretchers render for themselves.
    StretchFarm* farm = nullptr;
    std::int64_t sampleCount = 0;
    std::int64_t totalLength = 0;
    // These defaults equal 6, 3 and 40 ms at 48 kHz.
    std::int64_t crossFadeLength = 288;
    float fadeInLength = 144.0f;
    float fadeOutLimit = 1920.0f;
    int currentSnippet = 0;
    bool playing = false;
};
} // namespace qnby::dsp
