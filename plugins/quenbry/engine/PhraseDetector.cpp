/*
 * Splits the incoming sound into phrases by comparing fast followers of level and sample-to-sample
 * change with slow averages of them. process takes the frames in order: it updates the followers,
 * adds an onset where one of them jumps, opens a phrase there if none is open, and closes it after
 * 250 ms of quiet or at 8 seconds. Onsets and phrases go into rings addressed by a running number,
 * and a count is raised only after its record is stored.
 */
#include "plugins/quenbry/engine/PhraseDetector.h"

#include <algorithm>
#include <cmath>

namespace qnby::dsp
{
namespace
{
constexpr float absoluteGate = 0.00316f; // -50 dBFS
constexpr float relativeGate = 0.0316f;  // 30 dB under a peak

inline void follow (float& envelope, float input, float coefficient)
{
    envelope = (envelope - input) * coefficient + input;
}
} // namespace

// The gap to the input shrinks to 1/e over the given time: 1 ms at 48000 Hz gives exp (-1 / 48),
// about 0.979. Times under one frame count as one frame, which also avoids dividing by zero.
float onePoleCoefficient (double seconds, double sampleRate)
{
    return (float) std::exp (-1.0 / std::max (1.0, seconds * sampleRate));
}

PhraseDetector::PhraseDetector()
{
    for (auto& onset : onsets)
        onset.store (0, std::memory_order_relaxed);
    prepare (48000.0);
}

void PhraseDetector::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    levelAttack = onePoleCoefficient (0.001, sampleRate);
    levelRelease = onePoleCoefficient (0.030, sampleRate);
    changeAttack = onePoleCoefficient (0.001, sampleRate);
    changeRelease = onePoleCoefficient (0.020, sampleRate);
    slowCoefficient = onePoleCoefficient (0.150, sampleRate);
    referenceDecay = onePoleCoefficient (2.0, sampleRate);
    pauseLength = std::llround (0.25 * sampleRate);
    maximumPhraseLength = std::llround (8.0 * sampleRate);
    minimumPhraseLength = std::llround (0.08 * sampleRate);
    minimumOnsetSpacing = std::llround (0.05 * sampleRate);
    reset();
}

// The counts and rings are kept, so finished phrases stay readable. The far negative last onset
// lets a sound at position 0 pass the spacing test.
void PhraseDetector::reset()
{
    lastOnset = -1000000000;
    fastLevel = slowLevel = fastChange = slowChange = 0.0f;
    previousLeft = previousRight = 0.0f;
    phrasePeak = referenceLevel = 0.0f;
    wasAboveGate = false;
    armed = true;
    phraseStart = pauseStart = -1;
    currentPhraseStart.store (-1);
}

// Drops the open phrase without recording it. With the reference at zero, only the absolute gate
// limits how soft the next phrase may start.
void PhraseDetector::abandonPhrase()
{
    phraseStart = pauseStart = -1;
    currentPhraseStart.store (-1);
    phrasePeak = 0.0f;
    referenceLevel = 0.0f;
}

void PhraseDetector::addOnset (std::int64_t position)
{
    const auto n = onsetCount.load (std::memory_order_relaxed);
    onsets[(size_t) (n % onsetRingSize)].store (position, std::memory_order_relaxed);
    onsetCount.store (n + 1, std::memory_order_release);
    lastOnset = position;
}

// Call addOnset first: the newest onset is taken as the first of this phrase.
void PhraseDetector::beginPhrase (std::int64_t position)
{
    phraseStart = position;
    phrasePeak = fastLevel;
    pauseStart = -1;
    firstOnset = onsetCount.load (std::memory_order_relaxed) - 1;
    currentFirstOnset.store (firstOnset);
    currentPhraseStart.store (phraseStart);
}

void PhraseDetector::process (float left, float right, std::int64_t position)
{
    const float peak = std::max (std::abs (left), std::abs (right));
    follow (fastLevel, peak, peak > fastLevel ? levelAttack : levelRelease);

    const float change = std::max (std::abs (left - previousLeft), std::abs (right - previousRight));
    previousLeft = left;
    previousRight = right;

    follow (slowLevel, fastLevel, slowCoefficient);
    follow (fastChange, change, change > fastChange ? changeAttack : changeRelease);
    follow (slowChange, fastChange, slowCoefficient);
    referenceLevel *= referenceDecay;

    const bool aboveGate = fastLevel > absoluteGate;
    const bool inPhrase = phraseStart >= 0;
    // Outside a phrase the level must also come within 30 dB of the decaying reference, so a soft
    // tail does not open a new phrase. A reference of 0.5 gives a threshold of 0.0158, and two
    // seconds later about 0.0058.
    const bool mayStart = (inPhrase || fastLevel > std::max (relativeGate * referenceLevel, absoluteGate))
                          && position - lastOnset >= minimumOnsetSpacing;
    const bool transient = (fastChange > 0.0005f && fastChange > 3.0f * slowChange) || fastLevel > 1.41f * slowLevel;

    // One attack should give one onset, so after a trigger both followers have to settle near
    // their slow averages before another trigger counts.
    if (! armed && fastChange < 1.5f * slowChange && fastLevel < 1.12f * slowLevel)
        armed = true;

    const bool trigger = aboveGate && transient && armed;
    // A slow fade-in has no transient, so crossing the gate can open a phrase too. This is true
    // only on the frame of the crossing.
    const bool rising = aboveGate && ! wasAboveGate;
    wasAboveGate = aboveGate;

    if (mayStart && (trigger || (rising && ! inPhrase)))
    {
        armed = false;
        addOnset (position);
        if (! inPhrase)
            beginPhrase (position);
    }

    if (phraseStart < 0)
        return;

    phrasePeak = std::max (phrasePeak, fastLevel);
    const bool quiet = fastLevel < std::max (relativeGate * phrasePeak, absoluteGate);

    if (quiet)
    {
        if (pauseStart == -1)
            pauseStart = position;
        if (position - pauseStart >= pauseLength)
        {
            // The phrase ends where the quiet began, not where it was confirmed 250 ms later.
            closePhrase (pauseStart, false);
            return;
        }
    }
    else
    {
        pauseStart = -1;
    }

    if (position - phraseStart >= maximumPhraseLength)
    {
        closePhrase (position, true);
        // Sound that goes on is split without a gap: the next phrase starts at this same position,
        // with an onset added regardless of spacing and arming.
        if (! quiet)
        {
            addOnset (position);
            beginPhrase (position);
        }
    }
}

// Leaves out onsets that fell inside the closing pause. With first onset 10 and newest 13, where
// only 13 lies at or after the end, the result is 12 - 10 + 1 = 3.
std::int64_t PhraseDetector::onsetsBefore (std::int64_t end) const
{
    const auto newest = onsetCount.load (std::memory_order_relaxed) - 1;
    for (auto n = newest; n >= firstOnset; --n)
        if (onsets[(size_t) (n % onsetRingSize)].load (std::memory_order_relaxed) < end)
            return std::max ((std::int64_t) 1, n - firstOnset + 1);
    return 1;
}

void PhraseDetector::closePhrase (std::int64_t end, bool endedAtLimit)
{
    if (end - phraseStart >= minimumPhraseLength)
    {
        const auto n = phraseCount.load (std::memory_order_relaxed);
        auto& slot = phrases[(size_t) (n % phraseRingSize)];
        slot.start.store (phraseStart, std::memory_order_relaxed);
        slot.end.store (end, std::memory_order_relaxed);
        slot.firstOnset.store (firstOnset, std::memory_order_relaxed);
        slot.onsetCount.store (onsetsBefore (end), std::memory_order_relaxed);
        slot.endedAtLimit.store (endedAtLimit, std::memory_order_relaxed);
        phraseCount.store (n + 1, std::memory_order_release);
    }

    referenceLevel = std::max (phrasePeak, referenceLevel);
    phraseStart = pauseStart = -1;
    currentPhraseStart.store (-1);
    phrasePeak = 0.0f;
}

// Offers the phrase before its pause is confirmed. If the quiet lasts, closePhrase records the
// same values; if sound returns the candidate is gone, and if the length limit comes first the
// recorded end is later.
bool PhraseDetector::candidatePhrase (Phrase& out) const
{
    if (phraseStart < 0 || pauseStart < 0 || pauseStart - phraseStart < minimumPhraseLength)
        return false;
    out = { phraseStart, pauseStart, firstOnset, onsetsBefore (pauseStart), false };
    return true;
}

// A number more than phraseRingSize behind the count returns the newer phrase that took its slot.
Phrase PhraseDetector::phraseAt (std::int64_t n) const
{
    if (n < 0)
        return {};
    const auto& slot = phrases[(size_t) (n % phraseRingSize)];
    return { slot.start.load (std::memory_order_relaxed), slot.end.load (std::memory_order_relaxed),
             slot.firstOnset.load (std::memory_order_relaxed), slot.onsetCount.load (std::memory_order_relaxed),
             slot.endedAtLimit.load (std::memory_order_relaxed) };
}

std::int64_t PhraseDetector::onsetAt (std::int64_t n) const
{
    if (n < 0)
        return -1;
    return onsets[(size_t) (n % onsetRingSize)].load (std::memory_order_relaxed);
}
} // namespace qnby::dsp
