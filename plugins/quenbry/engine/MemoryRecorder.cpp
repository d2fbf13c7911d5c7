/*
 * Keeps up to the last 60 seconds of stereo sound in a ring, plus one peak level per 20 ms.
 * prepare sizes and clears both; write then puts a frame at its position modulo the capacity and
 * raises the counts afterwards, so a reader that sees a new count also finds its data. Positions
 * keep growing until the next prepare, while a separate count of valid frames decides how far back
 * read may go.
 */
#include "plugins/quenbry/engine/MemoryRecorder.h"
#include "plugins/quenbry/engine/ZeroedBuffer.h"

#include <algorithm>
#include <cmath>

namespace qnby::dsp
{
namespace
{
int samplesPerLevelFor (double rate)
{
    return std::max (1, (int) std::round (0.02 * rate));
}

// One second more than the longest length setLength allows, so the oldest valid frame still has
// room behind it before the writer comes round. At 48000 Hz this is 2928000 frames.
int capacityFor (double rate)
{
    return (int) std::ceil (61.0 * rate);
}
} // namespace

MemoryRecorder::MemoryRecorder() : levelHistory ((size_t) maxLevelCount)
{
    for (auto& level : levelHistory)
        level.store (0.0f, std::memory_order_relaxed);
}

// At 48000 Hz this gives 2928000 / 960 + 2 = 3052 levels.
int MemoryRecorder::levelCountFor (double rate)
{
    return capacityFor (rate) / samplesPerLevelFor (rate) + 2;
}

void MemoryRecorder::prepare (double newSampleRate)
{
    const double rate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    sampleRate.store (rate);
    capacity = capacityFor (rate);
    const auto frames = (size_t) capacity;
    // Memory of the right size that is fully mapped is cleared and reused. Otherwise new pages are
    // taken, which is why the ring pointers are set again below.
    if (pages.size() == 2 * frames && pages.fullyPopulated())
    {
        pages.zero();
    }
    else
    {
        // Fresh pages are zero already; only the frames the writer reaches first are mapped now.
        pages.allocate (2 * frames);
        const auto head = std::min (frames, (size_t) std::ceil (2.0 * rate));
        pages.populate (0, head);
        pages.populate (frames, head);
    }
    ring = { pages.data(), pages.data() + frames };
    length = (std::int64_t) std::ceil (60.0 * rate);
    samplesPerLevel.store (samplesPerLevelFor (rate));

    const int count = std::min (maxLevelCount, levelCountFor (rate));
    for (auto& level : levelHistory)
        level.store (0.0f, std::memory_order_relaxed);
    levelCount.store (count);

    writePosition.store (0);
    validCount.store (0);
    levelWriteIndex.store (0);
    validLevelCount.store (0);
    writePositionBeforeLastWrite = 0;
    validCountBeforeLastWrite = 0;
    levelCounter = 0;
    levelPeak = 0.0f;
}

void MemoryRecorder::setLength (double seconds)
{
    const double rate = sampleRate.load (std::memory_order_relaxed);
    auto frames = (std::int64_t) std::llround (seconds * rate);
    if (! (frames >= 1))
        frames = 1;
    else
        frames = std::min (frames, (std::int64_t) std::ceil (60.0 * rate));
    length = frames;

    // A shorter length drops the oldest frames at once. A longer one does not bring them back,
    // because the valid count grows by one per write.
    validCount.store (std::min (validCount.load (std::memory_order_relaxed), length));
    validLevelCount.store (std::min (validLevelCount.load (std::memory_order_relaxed),
                                     length / samplesPerLevel.load (std::memory_order_relaxed)));
}

void MemoryRecorder::write (float left, float right)
{
    if (frozen.load (std::memory_order_relaxed) || capacity == 0)
        return;

    const auto position = writePosition.load (std::memory_order_relaxed);
    const auto valid = validCount.load (std::memory_order_relaxed);
    // available needs the state before this write to answer for positions older than the write
    // position.
    writePositionBeforeLastWrite = position;
    validCountBeforeLastWrite = valid;

    const auto index = (size_t) (position % capacity);
    ring[0][index] = left;
    ring[1][index] = right;

    levelPeak = std::max ({ levelPeak, std::abs (left), std::abs (right) });
    const int perLevel = samplesPerLevel.load (std::memory_order_relaxed);
    if (++levelCounter >= perLevel)
    {
        const auto levelIndex = levelWriteIndex.load (std::memory_order_relaxed);
        levelHistory[(size_t) (levelIndex % levelCount.load (std::memory_order_relaxed))].store (levelPeak, std::memory_order_relaxed);
        levelCounter = 0;
        levelPeak = 0.0f;
        levelWriteIndex.store (levelIndex + 1, std::memory_order_release);
        validLevelCount.store (std::min (length / perLevel, validLevelCount.load (std::memory_order_relaxed) + 1),
                               std::memory_order_release);
    }

    validCount.store (std::min (length, valid + 1), std::memory_order_release);
    writePosition.store (position + 1, std::memory_order_release);
}

// Drops the past without moving the write position. Pairing the current position with a valid
// count of zero makes available return zero for older positions too.
void MemoryRecorder::forget()
{
    writePositionBeforeLastWrite = writePosition.load (std::memory_order_relaxed);
    validCountBeforeLastWrite = 0;
    validCount.store (0);
    validLevelCount.store (0);
    levelCounter = 0;
    levelPeak = 0.0f;
}

std::int64_t MemoryRecorder::available (std::int64_t now) const
{
    if (now >= writePosition.load (std::memory_order_relaxed))
        return validCount.load (std::memory_order_relaxed);

    // With length 50 and 100 frames written, the state before the last write is position 99 with
    // 50 valid, so now = 99 gives 50 and now = 90 gives 41.
    const auto frames = now + validCountBeforeLastWrite - writePositionBeforeLastWrite;
    return std::clamp (frames, (std::int64_t) 0, length);
}

float MemoryRecorder::read (int channel, std::int64_t position, std::int64_t now) const
{
    if (capacity == 0 || position < 0 || position >= now || position < now - available (now))
        return 0.0f;
    return ring[(size_t) std::clamp (channel, 0, 1)][(size_t) (position % capacity)];
}

// The index is not checked against the valid range: one that is too old returns the newer level
// that took its slot.
float MemoryRecorder::levelAt (std::int64_t index) const
{
    const int count = levelCount.load (std::memory_order_acquire);
    if (count <= 0 || index < 0)
        return 0.0f;
    return levelHistory[(size_t) (index % count)].load (std::memory_order_relaxed);
}
} // namespace qnby::dsp
