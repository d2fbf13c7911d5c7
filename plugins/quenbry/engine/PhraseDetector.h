#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace qnby::dsp
{
// A stretch of sound that began with an onset and ended with a pause or at the length limit.
// A zero record stands for no phrase.
struct Phrase
{
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::int64_t firstOnset = 0;
    std::int64_t onsetCount = 0;
    bool endedAtLimit = false;

    bool operator== (const Phrase&) const = default;
};

float onePoleCoefficient (double seconds, double sampleRate);

// Finds onsets and pauses in the recorded frames and records phrases. Audio thread writes; the
// editor reads the counts and rings without locks (a record is complete before its count).
class PhraseDetector
{
public:
    static constexpr int onsetRingSize = 4096;
    static constexpr int phraseRingSize = 256;

    PhraseDetector();

    void prepare (double newSampleRate);
    void reset();
    void abandonPhrase();
    void process (float left, float right, std::int64_t position);
    bool candidatePhrase (Phrase& out) const;

    // Any thread.
    Phrase phraseAt (std::int64_t n) const;
    std::int64_t onsetAt (std::int64_t n) const;

    std::atomic<std::int64_t> onsetCount { 0 };
    std::atomic<std::int64_t> phraseCount { 0 };
    std::atomic<std::int64_t> currentPhraseStart { -1 };
    std::atomic<std::int64_t> currentFirstOnset { 0 };

private:
    struct PhraseSlot
    {
        std::atomic<std::int64_t> start { 0 }, end { 0 }, firstOnset { 0 }, onsetCount { 0 };
        std::atomic<bool> endedAtLimit { false };
    };

    void addOnset (std::int64_t position);
    void beginPhrase (std::int64_t position);
    void closePhrase (std::int64_t end, bool endedAtLimit);
    std::int64_t onsetsBefore (std::int64_t end) const;

    double sampleRate = 48000.0;
    float levelAttack = 0, levelRelease = 0, changeAttack = 0, changeRelease = 0;
    float slowCoefficient = 0, referenceDecay = 0;
    std::int64_t pauseLength = 0, maximumPhraseLength = 0, minimumPhraseLength = 0, minimumOnsetSpacing = 0;
    float fastLevel = 0, slowLevel = 0, fastChange = 0, slowChange = 0;
    float previousLeft = 0, previousRight = 0;
    float phrasePeak = 0, referenceLevel = 0;
    std::int64_t lastOnset = -1000000000;
    std::int64_t pauseStart = -1;
    std::int64_t phraseStart = -1;
    std::int64_t firstOnset = 0;
    bool wasAboveGate = false;
    bool armed = true;
    std::array<std::atomic<std::int64_t>, onsetRingSize> onsets;
    std::array<PhraseSlot, phraseRingSize> phrases;
};
} // namespace qnby::dsp
