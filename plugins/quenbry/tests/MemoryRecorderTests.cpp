/*
 * Checks a stereo recorder that keeps the newest seconds of sound together with a coarser history
 * of levels. Most tests prepare it, set a length, write frames and read them back by absolute
 * position, passing the position that the reader takes as now. Positions count up from 0 and
 * forgetting does not reset them; a read outside the kept range gives 0.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "plugins/quenbry/engine/MemoryRecorder.h"
#include "shared/testing/AllocationCounter.h"

using qnby::dsp::MemoryRecorder;

namespace
{
// Left samples run from 0.001 to 1.0 and skip 0, so a read of 0 means that the frame is
// unavailable. Frame 99 holds 0.1, and frame 1000 starts again at 0.001. The value comes from the
// write position, so the pattern continues across calls, and the negated right channel exposes
// swapped channels.
void writeFrames (MemoryRecorder& memory, std::int64_t frames)
{
    for (std::int64_t i = 0; i < frames; ++i)
    {
        const auto value = (float) ((memory.writePosition.load() % 1000) + 1) / 1000.0f;
        memory.write (value, -value);
    }
}
} // namespace

TEST (MemoryRecorder, TenSecondsKeepsTheNewestFramesOnly)
{
    MemoryRecorder memory;
    memory.prepare (48000.0);
    memory.setLength (10.0);
    writeFrames (memory, 20 * 48000);

    const auto now = memory.writePosition.load();
    EXPECT_EQ (now, 960000);
    EXPECT_EQ (memory.validCount.load(), 480000);
    EXPECT_EQ (memory.read (0, now - 11 * 48000, now), 0.0f);
    EXPECT_NE (memory.read (0, now - 9 * 48000, now), 0.0f);
    EXPECT_FLOAT_EQ (memory.read (1, now - 1, now), -memory.read (0, now - 1, now));
    EXPECT_EQ (memory.read (0, now, now), 0.0f) << "not yet written";
    // A level entry covers 20 ms, which is 960 frames at 48 kHz, so ten seconds hold 500 entries.
    EXPECT_EQ (memory.samplesPerLevel.load(), 960);
    EXPECT_EQ (memory.validLevelCount.load(), 480000 / 960);
}

TEST (MemoryRecorder, ShorteningForgetsAtOnceAndLengtheningDoesNotBringBack)
{
    MemoryRecorder memory;
    memory.prepare (48000.0);
    memory.setLength (60.0);
    writeFrames (memory, 30 * 48000);
    const auto now = memory.writePosition.load();
    // This frame is 20 s old: inside the 60 s length, outside the 10 s one set next.
    const auto old = now - 20 * 48000;
    ASSERT_NE (memory.read (0, old, now), 0.0f);

    memory.setLength (10.0);
    EXPECT_EQ (memory.read (0, old, now), 0.0f);
    EXPECT_EQ (memory.validLevelCount.load(), 500);
    // A longer setting raises the limit but leaves the valid count at 480000, so the dropped sound
    // stays silent.
    memory.setLength (60.0);
    EXPECT_EQ (memory.read (0, old, now), 0.0f);
    EXPECT_EQ (memory.validCount.load(), 480000);
}

TEST (MemoryRecorder, ForgetSilencesReadsAndPositionsKeepCounting)
{
    MemoryRecorder memory;
    memory.prepare (48000.0);
    memory.setLength (30.0);
    writeFrames (memory, 5000);
    memory.forget();
    const auto now = memory.writePosition.load();
    for (std::int64_t p = 0; p < now; p += 97)
        ASSERT_EQ (memory.read (0, p, now), 0.0f);
    EXPECT_EQ (memory.available (now), 0);

    // The new frame lands at position 5000 rather than 0, and its neighbour 4999 must remain
    // forgotten.
    memory.write (0.5f, 0.25f);
    EXPECT_EQ (memory.writePosition.load(), 5001);
    EXPECT_EQ (memory.read (0, 5000, 5001), 0.5f);
    EXPECT_EQ (memory.read (1, 5000, 5001), 0.25f);
    EXPECT_EQ (memory.read (0, 4999, 5001), 0.0f);
}

TEST (MemoryRecorder, AvailableAsSeenBeforeTheLastWrite)
{
    MemoryRecorder memory;
    memory.prepare (48000.0);
    memory.setLength (10.0);
    writeFrames (memory, 100);
    EXPECT_EQ (memory.available (100), 100);
    EXPECT_EQ (memory.available (99), 99) << "a voice reading at the previous frame";
    // Frame 99 is already written and holds 0.1, yet it reads as 0 because a position must lie
    // below the now passed in.
    EXPECT_EQ (memory.read (0, 99, 99), 0.0f);
}

TEST (MemoryRecorder, FrozenAndUnpreparedWriteNothing)
{
    MemoryRecorder memory;
    memory.write (1.0f, 1.0f);
    EXPECT_EQ (memory.writePosition.load(), 0);
    EXPECT_EQ (memory.read (0, 0, 1), 0.0f);
    EXPECT_EQ (memory.levelAt (0), 0.0f);

    memory.prepare (0.0);
    EXPECT_EQ (memory.sampleRate.load(), 48000.0);
    memory.setLength (10.0);
    // The recorder is prepared by this point, so the frozen flag alone has to stop the write.
    memory.frozen = true;
    memory.write (1.0f, 1.0f);
    EXPECT_EQ (memory.writePosition.load(), 0);
}

TEST (MemoryRecorder, LevelEntriesArePeaksOfTwentyMilliseconds)
{
    MemoryRecorder memory;
    memory.prepare (48000.0);
    memory.setLength (10.0);
    // Entries cover frames 0-959, 960-1919 and 1920-2879. Frame 100 sets entry 0, and -0.9 at
    // frame 2000 on the right sets entry 2 to 0.9, since an entry keeps the largest absolute value
    // of both channels.
    for (int i = 0; i < 960 * 3; ++i)
        memory.write (i == 100 ? 0.75f : 0.1f, i == 2000 ? -0.9f : 0.0f);
    EXPECT_EQ (memory.levelWriteIndex.load(), 3);
    EXPECT_FLOAT_EQ (memory.levelAt (0), 0.75f);
    EXPECT_FLOAT_EQ (memory.levelAt (1), 0.1f);
    EXPECT_FLOAT_EQ (memory.levelAt (2), 0.9f);
    EXPECT_EQ (memory.levelAt (-1), 0.0f);

    memory.setLength (10.0);
    writeFrames (memory, 20 * 48000);
    EXPECT_LE (memory.validLevelCount.load(), memory.getLength() / 960);
}

TEST (MemoryRecorder, LevelHistoryFitsEveryRate)
{
    struct Case
    {
        double rate;
        int levels;
    };
    // 3052 entries of 20 ms span about 61 s, and so do 4577 one-frame entries at 74.99 Hz.
    for (auto c : { Case { 44100.0, 3052 }, Case { 48000.0, 3052 }, Case { 96000.0, 3052 }, Case { 192000.0, 3052 },
                    Case { 74.99, 4577 }, Case { 1.0, 63 } })
    {
        EXPECT_EQ (MemoryRecorder::levelCountFor (c.rate), c.levels) << c.rate;
        EXPECT_LE (MemoryRecorder::levelCountFor (c.rate), MemoryRecorder::maxLevelCount);
    }
}

TEST (MemoryRecorder, WriteAllocatesNothing)
{
    MemoryRecorder memory;
    memory.prepare (48000.0);
    tolvane::testing::AllocationCounter counter;
    memory.setLength (10.0);
    // 100000 frames complete 104 level entries, so finishing an entry is covered by the count too.
    writeFrames (memory, 100000);
    memory.forget();
    EXPECT_EQ (counter.count(), 0);
}

// The editor reads the history from the message thread while prepareToPlay may re-prepare it.
TEST (MemoryRecorder, LevelReaderSurvivesPrepareAtChangingRates)
{
    MemoryRecorder memory;
    memory.prepare (48000.0);
    std::atomic<bool> done { false };
    std::thread reader ([&]
    {
        float sum = 0.0f;
        while (! done.load())
        {
            // Both counters may be out of date by the time levelAt runs, so it has to cope with
            // indices taken before a prepare.
            const auto written = memory.levelWriteIndex.load();
            const auto valid = memory.validLevelCount.load();
            for (std::int64_t k = 0; k < valid && k < 64; ++k)
                sum += memory.levelAt (written - 1 - k);
            sum += memory.levelAt (memory.levelCount.load() + 5);
        }
        // Levels are absolute values, so a negative or NaN sum would point to a broken read.
        EXPECT_GE (sum, 0.0f);
    });

    const double rates[] = { 8000.0, 192000.0, 74.99, 44100.0, 1.0, 96000.0 };
    for (int round = 0; round < 12; ++round)
    {
        memory.prepare (rates[round % 6]);
        memory.setLength (10.0);
        for (int i = 0; i < 20000; ++i)
            memory.write (0.5f, 0.5f);
    }
    // The reader uses locals by reference and must end before they go out of scope. Destroying a
    // std::thread that is still joinable would also terminate the program.
    done = true;
    reader.join();
}
