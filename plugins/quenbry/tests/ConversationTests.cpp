/*
 * Plays whole conversations through the processor, block by block, and checks when replies start,
 * what the reply log holds and what comes out. The fixture feeds a signal given as a function of
 * the frame number, records both output channels and moves a fake play head along with the audio.
 * Tests set parameters around prepare, run sound and silence, and then read the processor's
 * published atomics. Some check after every block, because a voice or a countdown may have come
 * and gone by the end of a run.
 */
#include "plugins/quenbry/tests/QuenbryTestSupport.h"

#include <cmath>
#include <optional>

#include "plugins/quenbry/tests/QuenbryTestSignals.h"
#include "shared/testing/AllocationCounter.h"

namespace
{
using qnby::testing::rate;
constexpr int blockSize = 512;

// Without hasPosition it reports no position at all, which differs from a stopped transport. Tests
// that need the transport must set hasPosition first.
struct TestPlayHead : juce::AudioPlayHead
{
    bool hasPosition = false, playing = false;
    double bpm = 120.0;
    std::int64_t samples = 0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        PositionInfo info;
        info.setIsPlaying (playing);
        info.setBpm (bpm);
        // The beat position follows from the frame count: at 48000 frames a second and 120 BPM,
        // frame 24000 is beat 1.
        info.setPpqPosition ((double) samples / rate * bpm / 60.0);
        info.setTimeSignature (TimeSignature { 4, 4 });
        return info;
    }
};

// The frame count in processed runs on over all runs of a test, while playHead.samples may be
// rewound to replay the song from its start.
struct Conversation : qnby::testing::ProcessorFixture
{
    TestPlayHead playHead;
    std::int64_t processed = 0;
    std::vector<float> outLeft, outRight;
    bool recordOutput = true;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;

    void prepare()
    {
        processor->setPlayHead (&playHead);
        // Offline mode lets a reply wait for its stretcher, so results do not hang on how fast the
        // helper thread is.
        processor->setNonRealtime (true);
        // Fog and chatter are switched off here, so a test that wants them must set them again
        // after this call.
        setPlain ("fog", 0.0f);
        setPlain ("chatter", 0.0f);
        processor->prepareToPlay (rate, blockSize);
    }

    // Runs frames of signal (frame -> sample) through the processor; calls after each block.
    template <typename Signal, typename AfterBlock>
    void run (std::int64_t frames, Signal signal, AfterBlock after)
    {
        for (std::int64_t done = 0; done < frames; done += blockSize)
        {
            // The last block may be short: 48000 frames make 93 full blocks and one of 384. Block
            // starts of a following run are therefore not multiples of 512.
            const int n = (int) std::min<std::int64_t> (blockSize, frames - done);
            // Refers to the fixture's buffer instead of owning samples, which keeps the harness
            // from allocating sample memory while allocations are counted.
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, n);
            for (int i = 0; i < n; ++i)
            {
                // The signal gets the frame number since the start of the test, so two runs of the
                // same tone join without a jump in phase.
                const float x = signal (processed + i);
                view.setSample (0, i, x);
                view.setSample (1, i, x);
            }
            processor->processBlock (view, midi);
            for (int i = 0; recordOutput && i < n; ++i)
            {
                outLeft.push_back (view.getSample (0, i));
                outRight.push_back (view.getSample (1, i));
            }
            processed += n;
            // Moved on after the block, so the processor sees the song position of the block's
            // first frame.
            playHead.samples += n;
            after (processed - n, n);
        }
    }
    template <typename Signal>
    void run (std::int64_t frames, Signal signal)
    {
        run (frames, signal, [] (std::int64_t, int) {});
    }
    void silence (std::int64_t frames) { run (frames, [] (std::int64_t) { return 0.0f; }); }
    static float tone (std::int64_t p) { return qnby::testing::sine (p, 0.5, 440.0); }

    // The real-time test has already released its last processor when this runs, so
    // releaseResources must bear a second call.
    void TearDown() override { processor->releaseResources(); }
};
} // namespace

TEST (QuenbryMix, GainLaw)
{
    struct Case
    {
        float mix, dry, wet;
    };
    // Both sides are at full level in the middle. At a quarter the dry side is still full and the
    // wet side is 18 dB down, a gain of about 0.126.
    for (auto c : { Case { 0.0f, 1.0f, 0.0f }, Case { 1.0f, 0.0f, 1.0f }, Case { 0.5f, 1.0f, 1.0f },
                    Case { 0.25f, 1.0f, std::pow (10.0f, -18.0f / 20.0f) } })
    {
        const auto [dry, wet] = QuenbryProcessor::computeMixGains (c.mix);
        EXPECT_NEAR (dry, c.dry, 1e-6f) << c.mix;
        EXPECT_NEAR (wet, c.wet, 1e-6f) << c.mix;
    }
    // Checks the ceiling for both signs and for inputs far over it; 0.9 must come through bit for
    // bit, so quiet sound is not coloured.
    for (float x : { 0.5f, 0.95f, 2.0f, 100.0f, -3.0f })
        EXPECT_LE (std::abs (QuenbryProcessor::softClip (x)), 0.98f);
    EXPECT_EQ (QuenbryProcessor::softClip (0.9f), 0.9f);
}

TEST_F (Conversation, BadSamplesBecomeSilence)
{
    prepare();
    // With the mix fully dry, the output can be compared with the input sample by sample.
    setPlain ("mix", 0.0f);
    run (2048, [] (std::int64_t p) { return p == 700 ? std::numeric_limits<float>::quiet_NaN() : 0.25f; });
    // Frame 700 lies inside the second block. Its neighbour keeping 0.25 shows that the one sample
    // is silenced and not the whole block.
    EXPECT_EQ (outLeft[700], 0.0f);
    EXPECT_NEAR (outLeft[701], 0.25f, 1e-6f);

    // 12 dB is a gain of about 4, enough to drive the sine far past the ceiling that the peak is
    // checked against.
    setPlain ("inputGain", 12.0f);
    run (48000, [] (std::int64_t p) { return qnby::testing::sine (p, 2.0, 100.0); });
    float peak = 0.0f;
    for (float x : outLeft)
        peak = std::max (peak, std::abs (x));
    EXPECT_LE (peak, 0.98f);

    // A parameter value that is not a number makes every output sample non-finite.
    parameter ("outputGain").setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    // Drops the earlier output, which is rightly not zero and would fail the check below.
    outLeft.clear();
    run (1024, [] (std::int64_t) { return 0.25f; });
    for (float x : outLeft)
        ASSERT_EQ (x, 0.0f);
}

TEST_F (Conversation, ToneThenSilenceIsAnsweredAfterThePatience)
{
    prepare();
    run (48000, tone);
    std::int64_t startedBlock = -1;
    run (3 * 48000, [] (std::int64_t) { return 0.0f; }, [&] (std::int64_t start, int) {
        if (startedBlock < 0 && processor->voicePlaying[0].load())
            startedBlock = start;
    });
    ASSERT_GE (processor->detector.phraseCount.load(), 1);
    const auto phrase = processor->detector.phraseAt (0);
    // The patience is left at its default here, half a second or 24000 frames.
    const auto due = phrase.end + 24000;
    ASSERT_GE (startedBlock, 0);
    // Together the two bounds say that the due frame lies in the block where the voice was first
    // seen. Silence blocks start at 48000 plus multiples of 512, so a due frame of 72100 would
    // belong to the block from 72064 to 72575.
    EXPECT_LE (startedBlock, due);
    EXPECT_GT (startedBlock + blockSize, due);

    qnby::dsp::ReplyPlan plan;
    // Numbering starts at 1, so 0 is no reply and 2 has not been given yet.
    EXPECT_TRUE (processor->readReply (1, plan));
    EXPECT_GT (plan.count, 0);
    EXPECT_FALSE (processor->readReply (2, plan));
    EXPECT_FALSE (processor->readReply (0, plan));
    EXPECT_EQ (processor->getConversationStatus().lastReplyNumber, 1);
}

TEST_F (Conversation, TheLogKeepsEightReplies)
{
    prepare();
    run (24000, tone);
    silence (24000);
    for (int i = 0; i < 9; ++i)
    {
        // Each request must be served within one block, even though the reply before it may still
        // be sounding.
        processor->answerNowRequest = true;
        silence (blockSize);
    }
    qnby::dsp::ReplyPlan plan;
    // Nine exactly, so the phrase's own answer must not slip in between the requests. Eight slots
    // then hold 2 to 9.
    EXPECT_EQ (processor->lastReplyNumber.load(), 9);
    EXPECT_FALSE (processor->readReply (1, plan)) << "reply 9 took its slot";
    EXPECT_TRUE (processor->readReply (9, plan));
    EXPECT_TRUE (processor->readReply (2, plan));
}

TEST_F (Conversation, NewPhraseDuringTheWaitDropsTheAnswer)
{
    prepare();
    setPlain ("patience", 2.0f);
    run (48000, tone);
    // Long enough to end the phrase but far short of the 2 s patience, so its answer is still
    // waiting.
    silence (24000);
    ASSERT_EQ (processor->detector.phraseCount.load(), 1);
    ASSERT_GE (processor->replyCountdown.load(), 0);
    run (48000, tone);
    EXPECT_EQ (processor->replyCountdown.load(), -1);
    // No longer than the patience, so the second phrase's own answer is not expected in this
    // stretch either and the count must stay 0.
    silence (2 * 48000);
    EXPECT_EQ (processor->lastReplyNumber.load(), 0) << "the first phrase is never answered";
}

TEST_F (Conversation, PhraseCutAtTheLimitIsAnsweredWhilePlayingOn)
{
    prepare();
    setPlain ("patience", 0.5f);
    bool answeredDuringTone = false;
    // The tone has no pause that could end a phrase. The result is latched with "or", since the
    // voice may have fallen silent again by the end of the run.
    run (10 * 48000, tone, [&] (std::int64_t, int) { answeredDuringTone = answeredDuringTone || processor->voicePlaying[0].load(); });
    ASSERT_TRUE (processor->detector.phraseAt (0).endedAtLimit);
    EXPECT_TRUE (answeredDuringTone);
}

TEST_F (Conversation, RequestsWithoutMemoryOrWhilePausedDoNothing)
{
    prepare();
    processor->answerNowRequest = true;
    silence (blockSize);
    // A request that finds nothing to answer is used up, not kept until there is a memory.
    EXPECT_FALSE (processor->answerNowRequest.load());
    EXPECT_EQ (processor->lastReplyNumber.load(), 0);

    run (24000, tone);
    silence (24000);
    setPlain ("pauseOnStop", 1.0f);
    // A known position that is not playing is what counts as a stopped host.
    playHead.hasPosition = true;
    playHead.playing = false;
    processor->answerNowRequest = true;
    processor->replayRequest = 1;
    silence (blockSize);
    EXPECT_TRUE (processor->transportPaused.load());
    EXPECT_TRUE (processor->frozen.load());
    // Both requests are cleared during the pause, so they cannot go off when the transport starts
    // again.
    EXPECT_FALSE (processor->answerNowRequest.load());
    EXPECT_EQ (processor->replayRequest.load(), 0);
    EXPECT_FALSE (processor->getConversationStatus().anyVoicePlaying);
}

TEST_F (Conversation, VoicesArePannedAndReplaysAreCentred)
{
    prepare();
    // The plain value 2 gives three voices.
    setPlain ("voices", 2.0f);
    run (24000, tone);
    silence (24000);
    processor->answerNowRequest = true;
    silence (blockSize);
    const float angles[] = { -0.75f, 0.0f, 0.75f };
    for (int v = 0; v < 3; ++v)
    {
        // An equal-power pan scaled by the root of 2, so the centre has gain 1 on both sides. The
        // first voice sits at pi/16, with about 1.387 left and 0.276 right.
        const float angle = (angles[v] + 1.0f) * std::numbers::pi_v<float> / 4.0f;
        EXPECT_NEAR (processor->getVoicePan (v).first, std::cos (angle) * std::sqrt (2.0f), 1e-5f);
        EXPECT_NEAR (processor->getVoicePan (v).second, std::sin (angle) * std::sqrt (2.0f), 1e-5f);
        // One answer takes a reply number for each voice, here 1, 2 and 3.
        EXPECT_EQ (processor->voiceReplyNumber[(size_t) v].load(), v + 1);
    }
    // About 0.577, which keeps three unrelated voices near the power of one.
    EXPECT_NEAR (processor->getVoiceNormalise(), 1.0f / std::sqrt (3.0f), 1e-6f);

    // Reply 2 was played by the second voice. Its replay moves to the first voice, keeps its old
    // number, and plays alone without pan or level reduction.
    processor->replayRequest = 2;
    silence (blockSize);
    EXPECT_EQ (processor->getVoicePan (0), (std::pair<float, float> { 1.0f, 1.0f }));
    EXPECT_EQ (processor->getVoiceNormalise(), 1.0f);
    EXPECT_EQ (processor->voiceReplyNumber[0].load(), 2);
    EXPECT_TRUE (processor->voicePlaying[0].load());
    EXPECT_FALSE (processor->voicePlaying[1].load());
}

TEST_F (Conversation, SyncedWaitLandsOnTheNextSixteenth)
{
    prepare();
    setPlain ("sync", 1.0f);
    setPlain ("patienceNote", 0.0f);
    playHead.hasPosition = true;
    playHead.playing = true;
    run (48000, tone);
    std::int64_t due = -1;
    run (24000, [] (std::int64_t) { return 0.0f; }, [&] (std::int64_t start, int n) {
        const auto countdown = processor->replyCountdown.load();
        // The countdown is measured from the end of the block, so start + n turns it into a frame
        // number. The first one seen is kept.
        if (due < 0 && countdown >= 0)
            due = countdown + start + n;
    });
    ASSERT_GE (due, 0);
    const auto phrase = processor->detector.phraseAt (processor->detector.phraseCount.load() - 1);
    EXPECT_DOUBLE_EQ (processor->hostBpm.load(), 120.0);
    // The song and the test both start at frame 0, so the grid can be checked by remainder. If the
    // phrase ended at 48100, the wait of 12000 would reach 60100, and the reply would be due at
    // 66000 - 144 = 65856.
    EXPECT_EQ ((due + 144) % 6000, 0) << "a sixteenth at 120 BPM is 6000 samples, 3 ms early";
    EXPECT_GE (due, phrase.end + 12000);
    EXPECT_LT (due, phrase.end + 12000 + 6000);
}

TEST_F (Conversation, EverySyncedPlaybackIsAnsweredTheSameWay)
{
    setPlain ("sync", 1.0f);
    setPlain ("fog", 40.0f);
    setPlain ("cheek", 90.0f);
    prepare();
    // Repeated because prepare has just set it to 0.
    setPlain ("fog", 40.0f);
    playHead.hasPosition = true;

    auto playback = [&]
    {
        // A stopped block at position 0 separates the playbacks, so each one begins with a start
        // of the transport.
        playHead.playing = false;
        playHead.samples = 0;
        silence (blockSize);
        playHead.playing = true;
        outLeft.clear();
        outRight.clear();
        const auto start = processed;
        // The phase is counted from the start of this playback. With the running frame number the
        // two inputs would differ.
        run (48000, [start] (std::int64_t p) { return qnby::testing::sine (p - start, 0.4, 330.0); });
        silence (3 * 48000);
        return std::make_pair (outLeft, outRight);
    };
    const auto first = playback();
    EXPECT_EQ (processor->voiceReplyNumber[0].load(), 1);
    const auto second = playback();
    EXPECT_EQ (processor->voiceReplyNumber[0].load(), 1) << "reply numbers restart";
    // Exact equality, with no tolerance: the random choices and the fog must repeat too. The loop
    // below merely reports where a mismatch begins.
    EXPECT_TRUE (first == second);
    for (size_t i = 0; i < first.first.size() && i < second.first.size(); ++i)
        if (first.first[i] != second.first[i])
        {
            ADD_FAILURE() << "first difference at " << i << ": " << first.first[i] << " vs " << second.first[i];
            break;
        }
    // Two silent playbacks would also be equal, so the output must be shown to sound.
    float peak = 0.0f;
    for (float x : first.first)
        peak = std::max (peak, std::abs (x));
    EXPECT_GT (peak, 0.1f);
}

// The stretchers are built on a helper thread after prepareToPlay returns, which takes a small
// fraction of a second. The quickest reply a phrase gets by itself (a short tone, the pause that
// ends it, the least patience) starts only after a third of a second of audio, and reads no frame
// that was late: a render that asks before the pool is complete waits for its stretcher.
TEST_F (Conversation, QuickestReplyComesAfterAThirdOfASecond)
{
    setPlain ("patience", 0.25f);
    setPlain ("voices", 2.0f);
    // Leaves pitch and stretch as the active transformations, so the reply needs a stretcher.
    for (const auto* id : { "shuffle", "reverse", "shape" })
        setPlain (id, 0.0f);
    for (const auto* id : { "pitch", "stretch" })
        setPlain (id, 100.0f);
    prepare();
    auto& farm = processor->stretchFarm;

    std::int64_t firstReply = -1;
    bool stretched = false;
    const auto watch = [&] (std::int64_t start, int) {
        if (firstReply < 0 && (processor->voicePlaying[0].load() || processor->voicePlaying[1].load()
                               || processor->voicePlaying[2].load()))
            firstReply = start;
        // Looked at after every block, because a job may be idle again by the end of the run.
        for (int j = 0; j < qnby::dsp::StretchFarm::numJobs; ++j)
            stretched = stretched || farm.getJob (j).kind() != qnby::dsp::StretchJob::idle;
    };
    // 960 frames are 20 ms at 48 kHz, a very short phrase.
    run (960, tone, watch);
    run ((std::int64_t) rate, [] (std::int64_t) { return 0.0f; }, watch);

    ASSERT_GE (processor->detector.phraseCount.load(), 1);
    ASSERT_GE (firstReply, 0) << "the phrase was answered";
    // firstReply is the start of the block in which a voice was seen, so it is never later than
    // the reply itself and the check is on the strict side.
    EXPECT_GE (firstReply, (std::int64_t) rate / 3);
    EXPECT_TRUE (stretched) << "the reply was pitched or stretched";
    EXPECT_EQ (farm.getLateFrames(), 0);
    EXPECT_EQ (farm.getUnitsMissed(), 0);
    float peak = 0.0f;
    // Starts at the reply, since the tone at the beginning would pass the level check by itself.
    for (size_t i = (size_t) firstReply; i < outLeft.size(); ++i)
        peak = std::max (peak, std::abs (outLeft[i]));
    EXPECT_GT (peak, 0.01f) << "the reply sounds";
}

TEST_F (Conversation, LongConversationAllocatesNothing)
{
    processor->setCurrentProgram (8);
    setPlain ("cheek", 100.0f);
    prepare();
    setPlain ("fog", 90.0f);
    setPlain ("chatter", 30.0f);
    setPlain ("sync", 1.0f);
    playHead.hasPosition = true;
    playHead.playing = true;
    run (blockSize, tone); // first block after prepare settles the transport
    // Recording grows the output vectors, and those allocations would be counted as well.
    recordOutput = false;

    tolvane::testing::AllocationCounter counter;
    for (int round = 0; round < 3; ++round)
    {
        // The tone rises by 20 Hz every 9000 frames and goes on climbing in later rounds, so the
        // phrases differ.
        run (36000, [] (std::int64_t p) { return qnby::testing::sine (p, 0.4, 220.0 + 20.0 * (double) (p / 9000)); });
        silence (60000);
        // Each round also takes in a replay, a forget with a new phrase after it, and a stop and
        // start of the transport.
        processor->replayRequest = 1;
        silence (20000);
        processor->forgetRequest = true;
        run (30000, tone);
        silence (30000);
        playHead.playing = false;
        silence (blockSize);
        playHead.playing = true;
    }
    EXPECT_EQ (counter.count(), 0);
    // A count of zero means little unless replies were really given.
    EXPECT_GT (processor->lastReplyNumber.load(), 0);
}

// While the host plays in real time, replies that start on three voices, pitched and stretched,
// never make the audio thread render a stretch frame itself, at any block size and however late
// the worker is (here the blocks come as fast as they can): a start-up or seek on the audio
// thread takes several blocks' time at once.
TEST_F (Conversation, InRealTimeStartingRepliesRenderNoStretchFrameOnTheAudioThread)
{
    constexpr std::int64_t maxFramesPerBlock = 0;
    for (const int block : { 64, 128, 512 })
    {
        SCOPED_TRACE (block);
        // A fresh processor for each block size, so no memory, log or counter carries over. The
        // fixture's prepare is not used, as it would switch to offline mode.
        processor = std::make_unique<QuenbryProcessor>();
        processor->setCurrentProgram (20);
        setPlain ("voices", 2.0f);
        for (const auto* id : { "pitch", "stretch" })
            setPlain (id, 100.0f);
        processor->setNonRealtime (false);
        processor->prepareToPlay (rate, block);
        auto& farm = processor->stretchFarm;

        // The fixed seed gives each block size the same noise.
        juce::Random random (3);
        juce::AudioBuffer<float> noise (2, block);
        std::int64_t most = 0;
        // 2 s of noise, then 2 s of silence, over and over.
        for (std::int64_t start = 0; start < 14 * (std::int64_t) rate; start += block)
        {
            for (int i = 0; i < block; ++i)
            {
                // 192000 frames are 4 s at 48 kHz: the first half is noise within 0.25 of zero,
                // the second half is the pause that lets a reply start.
                const float x = (start + i) % 192000 < 96000 ? random.nextFloat() * 0.5f - 0.25f : 0.0f;
                noise.setSample (0, i, x);
                noise.setSample (1, i, x);
            }
            // The farm's counter is a running total, so the difference gives the frames of this
            // one block, and the worst block is kept.
            const auto before = farm.getAudioThreadFrames();
            processor->processBlock (noise, midi);
            most = std::max (most, farm.getAudioThreadFrames() - before);
        }
        EXPECT_LE (most, maxFramesPerBlock);

        const auto last = processor->lastReplyNumber.load();
        EXPECT_GE (last, 3) << "replies started";
        bool stretched = false;
        qnby::dsp::ReplyPlan plan;
        // The log holds the last eight replies: with 12 given it reads 5 to 12, with 3 given it
        // starts at 1.
        for (auto n = std::max ((std::int64_t) 1, last - 7); n <= last; ++n)
            if (processor->readReply (n, plan))
                for (int k = 0; k < plan.count; ++k)
                    stretched = stretched || qnby::dsp::needsStretching (plan.snippets[(size_t) k]);
        // Guards the frame check above, which replies without pitch or stretch would pass for
        // nothing.
        EXPECT_TRUE (stretched) << "the replies were pitched or stretched";
        processor->releaseResources();
    }
}
