/*
 * Feeds synthetic tones, clicks and silence to a PhraseDetector sample by sample and checks the
 * onsets and phrases it reports. Feed keeps the position running from one call to the next, so a
 * later run continues the same timeline and the signal functions see absolute positions. Times are
 * in samples at 48 kHz. A phrase ends about 4800 samples after its sound stops and is recorded
 * 12000 samples after that end, so a silence has to last roughly 16800 samples before the new
 * phrase shows up in phraseCount.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "plugins/quenbry/engine/PhraseDetector.h"
#include "plugins/quenbry/tests/QuenbryTestSignals.h"
#include "shared/testing/AllocationCounter.h"

using qnby::dsp::Phrase;
using qnby::dsp::PhraseDetector;

namespace
{
using qnby::testing::rate;

struct Feed
{
    PhraseDetector detector;
    std::int64_t position = 0;
    // Position of the sample whose process call raised phraseCount, or -1 while nothing was
    // recorded. It gives the delay between a phrase's end and its recording.
    std::int64_t lastPhraseRecordedAt = -1;

    void run (std::int64_t frames, const std::function<float (std::int64_t)>& signal)
    {
        for (std::int64_t i = 0; i < frames; ++i, ++position)
        {
            const float x = signal (position);
            const auto before = detector.phraseCount.load();
            detector.process (x, x, position);
            if (detector.phraseCount.load() != before)
                lastPhraseRecordedAt = position;
        }
    }
    void silence (std::int64_t frames) { run (frames, [] (std::int64_t) { return 0.0f; }); }
};

float tone (std::int64_t p, double amplitude, double hz = 440.0)
{
    // The phase of 0.3 rad makes the tone start away from zero: at p = 0 with amplitude 0.5 the
    // sample is already 0.5 * sin (0.3) = 0.148, so the onset can fall on the very first samples.
    return (float) (amplitude * std::sin (2.0 * std::numbers::pi * hz * (double) p / rate + 0.3));
}
} // namespace

TEST (PhraseDetector, ShortToneThenSilenceIsOnePhrase)
{
    Feed f;
    f.run (9600, [] (std::int64_t p) { return tone (p, 0.5); });
    f.silence (48000);

    ASSERT_EQ (f.detector.onsetCount.load(), 1);
    ASSERT_EQ (f.detector.phraseCount.load(), 1);
    const auto phrase = f.detector.phraseAt (0);
    EXPECT_EQ (phrase.start, f.detector.onsetAt (0));
    EXPECT_LE (phrase.start, 2);
    // The tone stops at 9600, so the end is expected near 14400, give or take 480 samples.
    EXPECT_NEAR ((double) (phrase.end - 9600), 0.1 * rate, 0.01 * rate);
    EXPECT_EQ (f.lastPhraseRecordedAt, phrase.end + 12000);
    EXPECT_EQ (phrase.onsetCount, 1);
    EXPECT_FALSE (phrase.endedAtLimit);
    EXPECT_EQ (f.detector.currentPhraseStart.load(), -1);
}

TEST (PhraseDetector, ClickGivesAnOnsetButNoPhrase)
{
    Feed f;
    f.silence (100);
    f.run (1, [] (std::int64_t) { return 1.0f; });
    f.silence (48000);
    EXPECT_EQ (f.detector.onsetCount.load(), 1);
    EXPECT_EQ (f.detector.phraseCount.load(), 0);
}

TEST (PhraseDetector, LongToneIsCutAtEightSeconds)
{
    Feed f;
    // 432000 samples of unbroken tone: the first 384000 fill one phrase up to the limit, and the
    // remaining second opens another. The cut itself counts as an onset, which is why a tone
    // without any new attack reports two.
    f.run (9 * 48000, [] (std::int64_t p) { return tone (p, 0.5); });
    ASSERT_EQ (f.detector.phraseCount.load(), 1);
    const auto first = f.detector.phraseAt (0);
    EXPECT_EQ (first.end - first.start, 384000);
    EXPECT_TRUE (first.endedAtLimit);
    EXPECT_EQ (f.detector.currentPhraseStart.load(), first.end);
    EXPECT_EQ (f.detector.onsetCount.load(), 2);
    EXPECT_EQ (f.detector.onsetAt (1), first.end);

    f.silence (48000);
    ASSERT_EQ (f.detector.phraseCount.load(), 2);
    const auto second = f.detector.phraseAt (1);
    EXPECT_EQ (second.start, first.end);
    EXPECT_GT (second.end, 9 * 48000);
    EXPECT_FALSE (second.endedAtLimit);
}

TEST (PhraseDetector, OnsetSpacingOnAQuietTone)
{
    struct Case
    {
        const char* name;
        int gapMs;
        std::int64_t newOnsets;
    };
    for (auto c : { Case { "30 ms apart", 30, 1 }, Case { "60 ms apart", 60, 2 } })
    {
        Feed f;
        auto quiet = [] (std::int64_t p) { return tone (p, 0.05, 220.0); };
        f.run (48000, quiet);
        const auto before = f.detector.onsetCount.load();
        const std::int64_t first = f.position;
        // 48 samples make a millisecond, so the bursts start 1440 or 2880 samples apart. At 1440
        // the second one must be swallowed, at 2880 it must count.
        const std::int64_t second = first + c.gapMs * 48;
        auto withBursts = [&] (std::int64_t p)
        {
            const bool inBurst = (p >= first && p < first + 48) || (p >= second && p < second + 48);
            return quiet (p) + (inBurst ? tone (p, 0.4, 3000.0) : 0.0f);
        };
        f.run (48000, withBursts);
        EXPECT_EQ (f.detector.onsetCount.load() - before, c.newOnsets) << c.name;
    }
}

TEST (PhraseDetector, RingsOverwriteTheOldest)
{
    Feed f;
    // 257 separate short phrases: 100 ms tone, 400 ms silence.
    for (int n = 0; n < 257; ++n)
    {
        f.run (4800, [] (std::int64_t p) { return tone (p, 0.5); });
        // The silence outlasts the roughly 16800 samples a phrase needs to be recorded, so
        // neighbouring tones never join into one phrase.
        f.silence (19200);
    }
    ASSERT_EQ (f.detector.phraseCount.load(), 257);
    // Entry 256 lands in the slot of entry 0, so a reader asking for an overwritten index gets the
    // newer phrase and no error. The onset ring below wraps the same way after 4096 entries.
    EXPECT_EQ (f.detector.phraseAt (256), f.detector.phraseAt (0));
    EXPECT_GT (f.detector.phraseAt (256).start, f.detector.phraseAt (255).start);
    EXPECT_EQ (f.detector.phraseAt (-1), Phrase {});

    EXPECT_EQ (f.detector.onsetAt (-1), -1);

    Feed clicks;
    for (int n = 0; n < 4097; ++n)
    {
        clicks.run (1, [] (std::int64_t) { return 1.0f; });
        clicks.silence (19199);
    }
    ASSERT_EQ (clicks.detector.onsetCount.load(), 4097);
    EXPECT_EQ (clicks.detector.onsetAt (4096), 4096 * 19200);
    EXPECT_EQ (clicks.detector.onsetAt (0), clicks.detector.onsetAt (4096));
}

TEST (PhraseDetector, CandidateDuringThePause)
{
    Feed f;
    f.run (9600, [] (std::int64_t p) { return tone (p, 0.5); });
    Phrase candidate;
    EXPECT_FALSE (f.detector.candidatePhrase (candidate));
    // 8000 samples lie between the phrase's end, at about 4800, and its recording, at about 16800.
    // Only in that window is there a candidate, and it must equal the phrase recorded later.
    f.silence (8000);
    ASSERT_TRUE (f.detector.candidatePhrase (candidate));
    f.silence (20000);
    ASSERT_EQ (f.detector.phraseCount.load(), 1);
    EXPECT_EQ (candidate, f.detector.phraseAt (0));
    EXPECT_FALSE (f.detector.candidatePhrase (candidate));
}

TEST (PhraseDetector, SoftPhraseAfterLoudOneWaitsForTheReference)
{
    Feed f;
    f.run (9600, [] (std::int64_t p) { return tone (p, 0.9); });
    f.silence (20000);
    ASSERT_EQ (f.detector.phraseCount.load(), 1);
    const auto onsets = f.detector.onsetCount.load();
    // 0.01 against 0.9 is about 39 dB lower, too soft while the loud phrase is still remembered.
    // After ten seconds of silence the same tone gives an onset.
    f.run (4800, [] (std::int64_t p) { return tone (p, 0.01); });
    EXPECT_EQ (f.detector.onsetCount.load(), onsets) << "30 dB under the remembered peak";
    f.silence (10 * 48000);
    f.run (4800, [] (std::int64_t p) { return tone (p, 0.01); });
    EXPECT_EQ (f.detector.onsetCount.load(), onsets + 1);
}

TEST (PhraseDetector, ProcessAllocatesNothing)
{
    PhraseDetector d;
    tolvane::testing::AllocationCounter counter;
    for (std::int64_t p = 0; p < 200000; ++p)
    {
        // Tone and silence alternate every 20000 samples, long enough for phrases to be recorded.
        // The check on phraseCount at the end proves that the recording path ran under the
        // counter.
        const float x = (p / 20000) % 2 == 0 ? tone (p, 0.5) : 0.0f;
        d.process (x, x, p);
    }
    Phrase candidate;
    d.candidatePhrase (candidate);
    EXPECT_EQ (counter.count(), 0);
    EXPECT_GT (d.phraseCount.load(), 0);
}
