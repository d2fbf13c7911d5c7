#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>

#include "plugins/quenbry/engine/MemoryRecorder.h"
#include "plugins/quenbry/engine/PhraseDetector.h"
#include "plugins/quenbry/engine/ReplyPlan.h"

namespace qnby::testing
{
// The rate the tests run the engine and the processor at.
constexpr double rate = 48000.0;

inline float sine (std::int64_t p, double amplitude, double hz, double rate = 48000.0)
{
    return (float) (amplitude * std::sin (2.0 * std::numbers::pi * hz * (double) p / rate + 0.3));
}

// Records a phrase with the given number of onsets into memory and detector: 0.5 s of silence,
// then a quiet tone (its start is the first onset) and after 0.5 s a short high burst every
// 150 ms, then
// silence until the phrase is recorded. Returns the phrase.
inline dsp::Phrase recordPhrase (dsp::MemoryRecorder& memory, dsp::PhraseDetector& detector, int onsets)
{
    const auto count = detector.phraseCount.load();
    const auto start = memory.writePosition.load() + 24000;
    const std::int64_t spacing = 7200;
    auto signal = [&] (std::int64_t p)
    {
        const auto t = p - start;
        const auto settled = (std::int64_t) 24000; // the detector re-arms after the tone's start
        if (t < 0 || t >= settled + spacing * onsets)
            return 0.0f;
        const auto b = t - settled;
        const bool burst = b >= 0 && b < spacing * (onsets - 1) && b % spacing < 48;
        return sine (p, 0.05, 220.0) + (burst ? sine (p, 0.4, 3000.0) : 0.0f);
    };
    for (std::int64_t guard = 0; detector.phraseCount.load() == count && guard < 60 * 48000; ++guard)
    {
        const auto p = memory.writePosition.load();
        const float x = signal (p);
        memory.write (x, x);
        detector.process (x, x, p);
    }
    return detector.phraseAt (detector.phraseCount.load() - 1);
}

// The snippet of memory from start to end, at a pitch and a speed, maybe reversed.
inline dsp::SnippetSpec snippetOf (std::int64_t start, std::int64_t end, float pitch = 0.0f, float speed = 1.0f,
                                   bool reversed = false)
{
    dsp::SnippetSpec s;
    s.start = start;
    s.end = end;
    s.pitch = pitch;
    s.rate = speed;
    s.reversed = reversed;
    return s;
}
} // namespace qnby::testing
