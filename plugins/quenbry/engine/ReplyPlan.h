#pragma once

#include <array>
#include <cstdint>

#include "plugins/quenbry/engine/PhraseDetector.h"
#include "plugins/quenbry/engine/Rng.h"

namespace qnby::dsp
{
// One snippet of a reply: a range of memory positions and how to play it.
struct SnippetSpec
{
    std::int64_t start = 0;
    std::int64_t end = 0;
    bool reversed = false;
    bool moved = false;
    std::int32_t index = 0;
    std::int32_t joinedCount = 1;
    float pitch = 0.0f;
    float rate = 1.0f;
    std::int32_t filterMode = 0; // 0 none, 1 low-pass, 2 high-pass
    float cutoff = 1000.0f;
    bool swell = false;
    bool repeat = false;
};

// Fixed-size, trivially copyable: copied by value between the audio thread and the reply log.
struct ReplyPlan
{
    static constexpr int maxSnippets = 16;

    std::array<SnippetSpec, maxSnippets> snippets {};
    std::int32_t count = 0;
    std::int32_t cutCount = 0;
    bool shuffled = false;
    bool phraseReversed = false;
    std::uint32_t droppedMask = 0;
    std::uint32_t repeatedMask = 0;
};

enum ReplyRow
{
    rowShuffle = 0,
    rowReverse,
    rowPitch,
    rowStretch,
    rowShape,
    numReplyRows
};

struct ReplySettings
{
    float cheek = 0.0f;
    std::array<float, numReplyRows> weights { 0.55f, 0.35f, 0.4f, 0.2f, 0.25f };
    std::array<bool, numReplyRows> rowActive { true, true, true, true, true };
    bool shuffleOrder = true;
    bool shuffleDrop = false;
    bool shuffleDouble = false;
    bool shuffleKeepFirst = false;
    bool reverseSnippets = true;
    bool reversePhrase = true;
    bool pitchThird = false;
    bool pitchFifth = true;
    bool pitchOctaveUp = true;
    bool pitchOctaveDown = true;
    bool pitchMinor = false;
    bool stretchHalf = true;
    bool stretchDouble = true;
    bool stretchFree = false;
    bool synced = false;
    bool shapeFilter = true;
    bool shapeSwell = true;
};

using TransformMarks = std::array<bool, ReplyPlan::maxSnippets>;

// Marks each of n snippets with probability p, and always at least one.
TransformMarks pickTransforms (float p, int n, Rng& rng);

// Joins neighbours that continue each other in memory with equal settings.
void mergeSnippets (ReplyPlan& plan);

// Pure and allocation-free: one phrase, settings and seed always give one plan.
ReplyPlan planReply (const PhraseDetector& detector,
                     const Phrase& phrase,
                     std::int64_t oldestUsablePosition,
                     double sampleRate,
                     const ReplySettings& settings,
                     std::uint64_t seed);
} // namespace qnby::dsp
