/*
 * Tests a farm that renders stretched snippets ahead of time on a worker thread while the audio
 * thread reads them frame by frame. requestJob claims a job or returns -1, the worker raises the
 * job's produced count towards its limit, readJobSample fetches frames, and cancelling lets the
 * job become idle again. Stretchers come from a shared pool that the worker and the voice slots
 * both draw on. Correct sound is mostly judged by exact comparison with a stretcher that renders
 * without a farm. Several tests stop and restart the worker to bring a job into a known state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "plugins/quenbry/engine/SnippetStretcher.h"
#include "plugins/quenbry/engine/StretchFarm.h"
#include "plugins/quenbry/tests/QuenbryTestSignals.h"
#include "shared/testing/AllocationCounter.h"

using namespace qnby::dsp;

namespace
{
using qnby::testing::rate;

// The default pitch of 7 makes the snippet one that needs stretching; an unpitched snippet at
// normal speed would not need a job.
SnippetSpec pitched (std::int64_t start, std::int64_t end, float pitch = 7.0f, float speed = 1.0f)
{
    SnippetSpec s;
    s.start = start;
    s.end = end;
    s.pitch = pitch;
    s.rate = speed;
    return s;
}

// Looks at the condition before the clock, so a condition that already holds succeeds whatever the
// time limit. Needed wherever the worker changes something in its own time.
template <typename Condition>
bool waitFor (Condition condition, int ms = 3000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (ms);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

struct FarmFixture : ::testing::Test
{
    // Declared before the farm so that it outlives it: the worker reads its input from here.
    MemoryRecorder memory;
    StretchFarm farm;

    void SetUp() override
    {
        memory.prepare (rate);
        memory.setLength (30.0);
        record (5 * 48000);
        farm.prepare (rate, memory);
    }

    void record (std::int64_t frames)
    {
        for (std::int64_t i = 0; i < frames; ++i)
        {
            // The sine is computed from the absolute write position, so later recordings continue
            // it without a jump and a test can rebuild the same samples elsewhere. The right
            // channel is the left one inverted, which makes swapped or mixed channels visible.
            const auto p = memory.writePosition.load();
            const float x = qnby::testing::sine (p, 0.5, 440.0);
            memory.write (x, -x);
        }
    }

    std::int64_t now() const { return memory.writePosition.load(); }
};
} // namespace

TEST_F (FarmFixture, PrewarmForInputStillRecordedWaitsForItsStart)
{
    farm.setRealtime (false);
    // The snippet itself ends 2000 frames before the write position, yet rendering it needs input
    // from beyond that position, which is why it cannot start now.
    const auto snippet = pitched (now() - 12000, now() - 2000);
    EXPECT_EQ (farm.requestJob (snippet, now(), 0, 12000, -1), -1) << "a voice needs every frame already";

    const auto job = farm.requestJob (snippet, now(), 48000, 12000, 100);
    ASSERT_GE (job, 0);
    const auto& j = farm.getJob (job);
    EXPECT_GT (j.startAfter.load(), now());
    // Gives the worker time to start too early, if it were going to.
    std::this_thread::sleep_for (std::chrono::milliseconds (60));
    EXPECT_EQ (j.kind(), StretchJob::requested);
    EXPECT_EQ (j.produced.load(), 0);

    // Records exactly up to the start position, so the job must begin when the write position
    // equals startAfter, not one frame later.
    record (j.startAfter.load() - now());
    EXPECT_TRUE (waitFor ([&] { return j.produced.load() >= j.limit.load(); }));
    EXPECT_EQ (j.kind(), StretchJob::running) << "a finished job keeps its kind until given back";
}

TEST_F (FarmFixture, RequestWhoseInputWouldBeForgottenIsRefused)
{
    farm.setRealtime (false);
    memory.setLength (5.0);
    // The snippet begins 4 s back in a memory of 5 s. Played 2 s from now its start would be 6 s
    // old and gone; played at once, the half second it lasts still fits.
    const auto snippet = pitched (now() - 4 * 48000, now() - 4 * 48000 + 24000);
    EXPECT_EQ (farm.requestJob (snippet, now(), 2 * 48000, 24000, -1), -1);
    EXPECT_GE (farm.requestJob (snippet, now(), 0, 24000, -1), 0);
    // Refused because it begins before the first frame ever recorded.
    EXPECT_EQ (farm.requestJob (pitched (-10, 2000), now(), 0, 2000, -1), -1);
}

TEST_F (FarmFixture, SecondPrewarmPassReusesAndCancelsTheRest)
{
    const std::int64_t owner = 5000;
    const auto a = pitched (now() - 48000, now() - 36000);
    const auto b = pitched (now() - 36000, now() - 24000, 12.0f);
    // A prewarm pass has three steps in this order: unmark the owner's jobs, request what is
    // wanted now, which marks it, then cancel what stayed unmarked. Without the first step, jobs
    // from the previous pass would keep their marks and stay.
    farm.unmarkOwnerJobs (owner);
    const auto jobA = farm.requestJob (a, now(), 24000, 12000, owner);
    const auto jobB = farm.requestJob (b, now(), 24000, 12000, owner);
    farm.cancelUnmarkedOwnerJobs (owner);
    ASSERT_GE (jobA, 0);
    ASSERT_GE (jobB, 0);
    // The generation goes up by one each time a job is claimed, so an equal number later proves
    // the job was kept.
    const auto generation = farm.getJob (jobA).generation();

    farm.unmarkOwnerJobs (owner);
    EXPECT_EQ (farm.requestJob (a, now(), 24000, 12000, owner), jobA);
    farm.cancelUnmarkedOwnerJobs (owner);
    EXPECT_EQ (farm.getJob (jobA).generation(), generation) << "reused, not claimed again";
    EXPECT_TRUE (farm.getJob (jobA).held);
    // Cancelling releases the hold at once, but the job becomes idle only when the worker gets to
    // it, hence the wait.
    EXPECT_FALSE (farm.getJob (jobB).held);
    EXPECT_TRUE (waitFor ([&] { return farm.getJob (jobB).kind() == StretchJob::idle; }));
}

TEST_F (FarmFixture, VoiceTakesAPrewarmedJobOnlyOnceItsInputIsWritten)
{
    farm.setRealtime (false);
    const std::int64_t owner = 7000;
    const auto snippet = pitched (now() - 12000, now() - 2000);
    farm.unmarkOwnerJobs (owner);
    const auto job = farm.requestJob (snippet, now(), 48000, 12000, owner);
    farm.cancelUnmarkedOwnerJobs (owner);
    ASSERT_GE (job, 0);
    // A voice asks with owner -1 and no lead, so it needs the input now. The refusal must leave
    // the prewarmed job with its owner.
    EXPECT_EQ (farm.requestJob (snippet, now(), 0, 12000, -1), -1);
    EXPECT_TRUE (farm.getJob (job).held);

    record (farm.getJob (job).startAfter.load() - now());
    EXPECT_EQ (farm.requestJob (snippet, now(), 0, 12000, -1), job);
    EXPECT_FALSE (farm.getJob (job).held);
    // Taking the job ended the owner's hold, so cancelling everything of that owner no longer
    // reaches it.
    farm.cancelOwnedJobs (owner, true);
    EXPECT_NE (farm.getJob (job).kind(), StretchJob::idle) << "the voice owns it now";
}

// The same snippet through a job (first blocks on the audio thread, the rest on the worker)
// and through a stretcher rendering by itself must give the same samples.
TEST_F (FarmFixture, AudioThreadStartsAnUnstartedJobAndTheWorkerFinishesIt)
{
    const auto snippet = pitched (now() - 60000, now() - 30000, -5.0f, 0.8f);
    const std::int64_t length = 30000;
    // With the worker stopped before the request, nobody but the reading thread can render the
    // first block.
    farm.stopThread (2000);
    const auto job = farm.requestJob (snippet, now(), 0, length, -1);
    ASSERT_GE (job, 0);

    float l = 0, r = 0;
    // Reading a single frame makes this thread render a block of at least 256 frames, which leaves
    // the job running for the worker to carry on with.
    farm.readJobSample (job, 0, l, r);
    const auto& j = farm.getJob (job);
    EXPECT_GE (j.produced.load(), 256);
    EXPECT_EQ (j.kind(), StretchJob::running);
    const auto afterFirst = j.produced.load();

    farm.startThread (juce::Thread::Priority::high);
    ASSERT_TRUE (waitFor ([&] { return j.produced.load() >= j.limit.load(); }));
    EXPECT_GT (j.produced.load(), afterFirst);

    SnippetStretcher self;
    // Without a farm the stretcher renders by itself, and the job index of -1 tells it that there
    // is no job to read from.
    self.prepare (rate, nullptr);
    const auto at = now();
    self.start (snippet, -1, memory, at);
    for (std::int64_t i = 0; i < length; ++i)
    {
        float jl = 0, jr = 0, sl = 0, sr = 0;
        farm.readJobSample (job, i, jl, jr);
        self.nextSample (memory, i, at, sl, sr);
        // Compared exactly, not within a tolerance: the change from one thread to the other in the
        // middle of the job must leave no trace.
        ASSERT_EQ (jl, sl) << i;
        ASSERT_EQ (jr, sr) << i;
    }
}

TEST_F (FarmFixture, CancelledRunningJobIsIdleAtTheNextRoundAndClaimedAnew)
{
    const auto snippet = pitched (now() - 96000, now() - 48000);
    const auto job = farm.requestJob (snippet, now(), 0, 48000, -1);
    ASSERT_GE (job, 0);
    const auto& j = farm.getJob (job);
    // A finished job also counts as running, so this wait cannot miss the state even if the worker
    // is very quick.
    ASSERT_TRUE (waitFor ([&] { return j.kind() == StretchJob::running; }));
    const auto generation = j.generation();

    farm.cancelJob (job);
    EXPECT_TRUE (waitFor ([&] { return j.kind() == StretchJob::idle; }));
    // The same job is handed out again for the same snippet, but under a new generation, which
    // tells this claim from the cancelled one.
    EXPECT_EQ (farm.requestJob (snippet, now(), 0, 48000, -1), job);
    EXPECT_EQ (j.generation(), generation + 1);
}

TEST_F (FarmFixture, FramesAtTheLimitReadSilence)
{
    const auto job = farm.requestJob (pitched (now() - 20000, now() - 10000), now(), 0, 1000, -1);
    ASSERT_GE (job, 0);
    const auto& j = farm.getJob (job);
    // Set to 1 so that the zeros show silence being written and not just the values left
    // untouched.
    float l = 1, r = 1;
    // The limit is exclusive. Reading at it must not count as the start of playback either, so
    // consumerStarted stays false.
    farm.readJobSample (job, j.limit.load(), l, r);
    EXPECT_EQ (l, 0.0f);
    EXPECT_EQ (r, 0.0f);
    EXPECT_FALSE (j.consumerStarted.load());
    // An index of -1 is what a refused request returns, so reading and cancelling both have to
    // accept it, as well as one past the last job.
    farm.readJobSample (-1, 0, l, r);
    farm.readJobSample (StretchFarm::numJobs, 0, l, r);
    farm.cancelJob (-1);
    farm.cancelJob (StretchFarm::numJobs);
}

TEST_F (FarmFixture, StalledWorkerCostsAtMostATenthOfABlockInRealTime)
{
    const auto job = farm.requestJob (pitched (now() - 200000, now() - 100000), now(), 0, 100000, -1);
    ASSERT_GE (job, 0);
    const auto& j = farm.getJob (job);
    // The job must have been started by the worker before it is stopped. The reading thread takes
    // on only jobs that are not started, so this one can only be waited for.
    ASSERT_TRUE (waitFor ([&] { return j.produced.load() > 0; }));
    farm.stopThread (2000);
    const auto produced = j.produced.load();
    // Leaves enough of the job unrendered that the frames read below lie beyond what was produced
    // but still before the limit.
    ASSERT_LT (produced, 90000);

    farm.setRealtime (true);
    // Begins a block of 512 frames and with it a new waiting budget: 512 frames last 10.67 ms, a
    // tenth of that is 1.07 ms, and all reads in the block share it.
    farm.advanceClock (512);
    // A busy machine can hold any one block up past the budget, so the budget is judged by the
    // quickest of the blocks; waiting a budget per sample instead of per block would take
    // seconds in every one of them.
    double quickest = 1.0e9;
    for (int block = 0; block < 3; ++block)
    {
        const auto started = std::chrono::steady_clock::now();
        bool silent = true;
        for (int k = 0; k < 512; ++k)
        {
            float l = 0, r = 0;
            farm.readJobSample (job, produced + k, l, r);
            silent = silent && l == 0.0f && r == 0.0f;
        }
        const double ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - started).count();
        EXPECT_TRUE (silent);
        EXPECT_NEAR (farm.getWaitUsed(), 512.0 * 1000.0 / rate / 10.0, 1e-9);
        EXPECT_LT (ms, 250.0) << "block " << block;
        quickest = std::min (quickest, ms);
        farm.advanceClock (512);
    }
    EXPECT_LT (quickest, 20.0); // the budget plus scheduling slack

    farm.setRealtime (false);
    // The worker comes back after 300 ms. The read below has to last until then, and the bound of
    // 250 ms allows for the time between starting this thread and taking the time.
    std::thread resume ([this] {
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        farm.startThread (juce::Thread::Priority::high);
    });
    const auto started = std::chrono::steady_clock::now();
    float l = 0, r = 0;
    farm.readJobSample (job, produced + 300, l, r);
    const double ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - started).count();
    resume.join();
    EXPECT_GT (ms, 250.0);
    EXPECT_GT (std::abs (l) + std::abs (r), 0.0f) << "offline waits for the worker";
}

// Every frame a late worker costs is counted, and a job read after the worker has rendered it
// costs none.
TEST_F (FarmFixture, FramesTheWorkerWasLateForAreCounted)
{
    // Two jobs, one to be left half done and one to be finished before the worker stops, so that
    // the same counter is tested with both.
    const auto late = farm.requestJob (pitched (now() - 200000, now() - 100000), now(), 0, 100000, -1);
    const auto ready = farm.requestJob (pitched (now() - 60000, now() - 50000, 3.0f), now(), 0, 4000, -1);
    ASSERT_GE (late, 0);
    ASSERT_GE (ready, 0);
    ASSERT_TRUE (waitFor ([&] { return farm.getJob (ready).produced.load() >= farm.getJob (ready).limit.load()
                                       && farm.getJob (late).produced.load() > 0; }));
    farm.stopThread (2000);
    const auto produced = farm.getJob (late).produced.load();
    ASSERT_LT (produced, 90000);

    farm.setRealtime (true);
    farm.advanceClock (512);
    float l = 0, r = 0;
    for (std::int64_t i = 0; i < 4000; ++i)
        farm.readJobSample (ready, i, l, r);
    EXPECT_EQ (farm.getLateFrames(), 0);
    // Each of the 300 frames counts once, including those read while the block's waiting budget
    // was not yet used up, since the stopped worker delivers none of them.
    for (int k = 0; k < 300; ++k)
        farm.readJobSample (late, produced + k, l, r);
    EXPECT_EQ (farm.getLateFrames(), 300);
    farm.cancelAll();
}

TEST_F (FarmFixture, StopLeavesEveryJobIdleAndPrepareTwiceIsSafe)
{
    // Leaves requests open so that the second prepare has to deal with a worker that may be in the
    // middle of rendering.
    for (int i = 0; i < 5; ++i)
        farm.requestJob (pitched (now() - 20000 - i * 1000, now() - 10000), now(), 0, 5000, -1);
    farm.prepare (rate, memory);
    EXPECT_TRUE (farm.isThreadRunning());
    farm.stop();
    EXPECT_FALSE (farm.isThreadRunning());
    // Checked without waiting: once the worker has stopped nobody else could turn the jobs idle,
    // so stop must have done it before it returned.
    for (int i = 0; i < StretchFarm::numJobs; ++i)
        EXPECT_EQ (farm.getJob (i).kind(), StretchJob::idle);
}

TEST_F (FarmFixture, AudioThreadPathsAllocateNothing)
{
    // With the worker stopped this thread has to render the jobs itself, so requesting, rendering,
    // reading and cancelling all happen under the counter.
    farm.stopThread (2000);
    const auto snippet = pitched (now() - 60000, now() - 30000, 3.0f, 1.5f);
    tolvane::testing::AllocationCounter counter;
    for (int round = 0; round < 3; ++round)
    {
        const auto job = farm.requestJob (snippet, now(), 0, 4000, -1);
        ASSERT_GE (job, 0);
        for (std::int64_t i = 0; i < 4000; ++i)
        {
            float l = 0, r = 0;
            farm.readJobSample (job, i, l, r);
        }
        farm.cancelJob (job);
        farm.advanceClock (512);
    }
    farm.cancelAll();
    EXPECT_EQ (counter.count(), 0);
}

// Jobs share a pool smaller than the job count: a pooled stretcher must render exactly what a
// stretcher of one's own does, whichever job used it before, and every one must come back.
TEST_F (FarmFixture, MoreJobsThanStretchersRenderAsIfEachHadItsOwn)
{
    struct Case { float pitch, speed; bool reversed; };
    // Six kinds of snippet in three rounds make 18 jobs. Pitch, speed and direction change from
    // one to the next, so anything a stretcher kept from its previous job would alter the sound.
    const Case cases[] = { { 7.0f, 1.0f, false }, { -5.0f, 0.8f, false }, { 0.0f, 0.5f, true }, { 12.0f, 2.0f, false },
                           { -12.0f, 1.25f, true }, { 3.0f, 1.5f, false } };
    constexpr int rounds = 3;
    constexpr std::int64_t length = 6000;
    static_assert (std::size (cases) * rounds > StretchFarm::numUnits);

    std::vector<std::int32_t> handles;
    std::vector<SnippetSpec> snippets;
    for (int round = 0; round < rounds; ++round)
        for (const auto& c : cases)
        {
            // Moving the start by 7000 frames per round makes each snippet different, so no
            // request is answered with a job that already exists.
            auto s = pitched (now() - 90000 + round * 7000, now() - 40000, c.pitch, c.speed);
            s.reversed = c.reversed;
            handles.push_back (farm.requestJob (s, now(), 48000, length, -1));
            snippets.push_back (s);
            ASSERT_GE (handles.back(), 0);
        }

    EXPECT_TRUE (waitFor ([&] {
        for (auto h : handles)
            if (farm.getJob (h).produced.load() < farm.getJob (h).limit.load())
                return false;
        return true;
    }, 20000)) << "the worker must get through all of them with its share of the pool";
    EXPECT_EQ (farm.freeUnits(), StretchFarm::numUnits) << "finished jobs give their stretchers back";

    const auto at = now();
    for (size_t k = 0; k < handles.size(); ++k)
    {
        // A new stretcher for each job, so the samples compared against cannot carry anything over
        // from an earlier snippet.
        SnippetStretcher own;
        own.prepare (rate, nullptr);
        own.start (snippets[k], -1, memory, at);
        for (std::int64_t i = 0; i < length; ++i)
        {
            float jl = 0, jr = 0, sl = 0, sr = 0;
            farm.readJobSample (handles[k], i, jl, jr);
            own.nextSample (memory, i, at, sl, sr);
            ASSERT_EQ (jl, sl) << "job " << k << " frame " << i;
            ASSERT_EQ (jr, sr) << "job " << k << " frame " << i;
        }
    }
    farm.cancelAll();
}

// Rendering offline, the worker leaves enough of the pool for every voice slot to render on the
// audio thread.
TEST_F (FarmFixture, WorkerLeavesStretchersForTheVoices)
{
    farm.setRealtime (false);
    // Twenty long jobs at half speed, more than the pool could serve at once, so a worker without
    // restraint would take every stretcher.
    for (int i = 0; i < 20; ++i)
        farm.requestJob (pitched (now() - 200000 + i * 3000, now() - 10000 - i * 1000, 2.0f, 0.5f), now(), 480000,
                         200000, -1);
    // Time for the worker to take up as many jobs as it will. The long jobs are meant to keep it
    // busy while the free stretchers are counted.
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    EXPECT_GE (farm.freeUnits(), StretchFarm::voiceReserve);

    SnippetStretcher slots[6];
    for (auto& slot : slots)
    {
        slot.prepare (rate, &farm);
        slot.start (pitched (now() - 30000, now() - 20000, 5.0f), -1, memory, now());
        ASSERT_TRUE (slot.rendersItself());
        // The slots go on holding their stretchers after rendering, so all six are in use together
        // by the end. The check looks at the last frame, well past the start of the sound.
        float l = 0, r = 0;
        for (int i = 0; i < 2000; ++i)
            slot.nextSample (memory, i, now(), l, r);
        EXPECT_NE (l, 0.0f) << "a voice slot got a stretcher";
    }
    // The slots return their stretchers directly, while those of the worker's jobs come back when
    // it notices the cancelling, so the complete pool is waited for.
    for (auto& slot : slots)
        slot.releaseJob();
    farm.cancelAll();
    EXPECT_TRUE (waitFor ([&] { return farm.freeUnits() == StretchFarm::numUnits; }));
}

// A pool left to the builder serves a render as soon as one is asked for, and renders what a
// stretcher of one's own does: every stretcher it hands over is built for the latest rate, however
// quickly preparations for other rates came before.
TEST_F (FarmFixture, PoolBuiltInTheBackgroundServesAtOnceAtTheLatestRate)
{
    constexpr std::int64_t length = 3000;
    const float pitches[] = { 7.0f, -5.0f, 0.0f, 12.0f, -12.0f, 3.0f, 4.0f, -7.0f, 2.0f };
    const float speeds[] = { 1.0f, 0.8f, 0.5f, 2.0f, 1.25f, 1.5f, 1.0f, 0.75f, 1.1f };
    static_assert (std::size (pitches) == StretchFarm::numUnits && std::size (speeds) == StretchFarm::numUnits);

    // Kept for the whole test, so that the expected samples and those from every pool are rendered
    // against the same write position.
    const auto at = now();
    std::vector<SnippetSpec> snippets;
    std::vector<std::vector<float>> expected;
    SnippetStretcher own;
    own.prepare (rate, nullptr);
    for (int k = 0; k < StretchFarm::numUnits; ++k)
    {
        snippets.push_back (pitched (at - 90000 + k * 4000, at - 40000, pitches[k], speeds[k]));
        // The same stretcher renders all nine snippets in turn; start has to clear what the last
        // one left.
        own.start (snippets.back(), -1, memory, at);
        auto& frames = expected.emplace_back();
        for (std::int64_t i = 0; i < length; ++i)
        {
            float l = 0, r = 0;
            own.nextSample (memory, i, at, l, r);
            // Stored as left, right, left, right: frame i is found at 2i and 2i + 1 below.
            frames.push_back (l);
            frames.push_back (r);
        }
    }

    // A negative rate: prepared for, then left until its pool is complete.
    const std::vector<std::vector<double>> preparations { { rate }, { 44100.0, rate }, { -44100.0, rate },
                                                          { -rate, rate }, { 96000.0, 44100.0, rate } };
    for (const auto& rates : preparations)
    {
        // A new farm for each list, so a pool built for one list cannot help the next.
        StretchFarm background;
        for (auto r : rates)
        {
            background.prepare (std::abs (r), memory, StretchFarm::Building::inBackground);
            if (r < 0)
            {
                ASSERT_TRUE (waitFor ([&] { return background.readyUnits() == StretchFarm::numUnits; }, 20000));
            }
        }
        background.setRealtime (false);

        // One voice slot per stretcher of the pool, each holding its own while it renders.
        std::array<SnippetStretcher, StretchFarm::numUnits> slots;
        // All slots are started before any renders, so the nine stretchers are out at the same
        // time and no slot can reuse one that another gave back.
        for (size_t k = 0; k < slots.size(); ++k)
        {
            slots[k].prepare (rate, &background);
            slots[k].start (snippets[k], -1, memory, at);
            ASSERT_TRUE (slots[k].rendersItself());
        }
        // Nobody waited for the builder after the last prepare, yet each slot has a stretcher:
        // nothing is left free and no slot had to go without.
        EXPECT_EQ (background.readyUnits(), StretchFarm::numUnits);
        EXPECT_EQ (background.freeUnits(), 0);
        EXPECT_EQ (background.getUnitsMissed(), 0);
        for (size_t k = 0; k < slots.size(); ++k)
            for (std::int64_t i = 0; i < length; ++i)
            {
                float l = 0, r = 0;
                slots[k].nextSample (memory, i, at, l, r);
                ASSERT_EQ (l, expected[k][(size_t) (2 * i)]) << rates.size() << " preparations, slot " << k << " frame " << i;
                ASSERT_EQ (r, expected[k][(size_t) (2 * i + 1)]) << rates.size() << " preparations, slot " << k << " frame " << i;
            }
        for (auto& slot : slots)
            slot.releaseJob();
        EXPECT_EQ (background.freeUnits(), StretchFarm::numUnits);
    }
}

// In real time the worker takes every request the memory can serve safely: input that will not be
// recorded before the job must start, or will be forgotten before its output is played, is read
// as silence, and the output is what a stretcher rendering by itself makes from such a memory.
TEST_F (FarmFixture, InRealTimeUnsafeInputIsRenderedAsSilenceByTheWorker)
{
    struct Case
    {
        const char* name;
        double memorySeconds;
        std::int64_t start, end, lead, length, owner;
        // The input that stays, counted from the write position at the request.
        std::int64_t keepFrom, keepTo;
        std::int64_t recordBeforeStart;
    };
    // Stands for no bound. A quarter of the largest value is far beyond any position here but can
    // still be added to one without overflowing.
    constexpr auto big = std::numeric_limits<std::int64_t>::max() / 4;
    const Case cases[] = {
        // Played from 2 s on for 0.5 s in a memory of 5 s: what is older than 2.5 s + 256 frames less 5 s goes.
        { "forgotten before played", 5.0, -3 * 48000, -3 * 48000 + 24000, 2 * 48000, 24000, -1,
          2 * 48000 + 24000 + 256 - 5 * 48000, big, 0 },
        { "a voice's input still to come", 30.0, -12000, -2000, 0, 12000, -1, -big, 0, 0 },
        // Due in 0.25 s: it may start 0.15 s before, with what is recorded by then.
        { "a prewarm due too soon for its input", 30.0, -12000, -2000, 12000, 12000, 100, -big, 12000 - 7200, 4800 },
    };

    farm.setRealtime (true);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        memory.setLength (c.memorySeconds);
        const auto at = now();
        const auto snippet = pitched (at + c.start, at + c.end, 5.0f, 1.25f);
        const auto job = farm.requestJob (snippet, at, c.lead, c.length, c.owner);
        ASSERT_GE (job, 0);
        const auto& j = farm.getJob (job);
        if (c.recordBeforeStart > 0)
        {
            // If the job started in this pause, it would take the 4800 frames still to come as
            // silence and give a different result.
            std::this_thread::sleep_for (std::chrono::milliseconds (60));
            EXPECT_EQ (j.produced.load(), 0) << "its input is not recorded yet";
            record (c.recordBeforeStart);
        }
        ASSERT_TRUE (waitFor ([&] { return j.produced.load() >= j.limit.load(); }));

        // Built from frame 0 and long enough to keep everything, so a position means the same
        // frame here as in the real memory.
        MemoryRecorder silenced;
        silenced.prepare (rate);
        silenced.setLength (60.0);
        const auto recorded = now();
        for (std::int64_t p = 0; p < recorded; ++p)
        {
            const bool kept = p >= at + c.keepFrom && p < at + c.keepTo;
            // The same sine as in record, so kept frames are identical in both memories and only
            // the silenced ones differ.
            const float x = kept ? qnby::testing::sine (p, 0.5, 440.0) : 0.0f;
            silenced.write (x, -x);
        }
        SnippetStretcher own;
        own.prepare (rate, nullptr);
        // Started as of the end of the recording, so the stretcher sees every frame as present and
        // the silence comes from the memory's content alone.
        own.start (snippet, -1, silenced, recorded);
        float energy = 0.0f;
        for (std::int64_t i = 0; i < c.length; ++i)
        {
            float jl = 0, jr = 0, sl = 0, sr = 0;
            ASSERT_TRUE (farm.readJobSample (job, i, jl, jr));
            own.nextSample (silenced, i, recorded, sl, sr);
            ASSERT_EQ (jl, sl) << i;
            ASSERT_EQ (jr, sr) << i;
            // Guards against a comparison that passes only because both sides are silent.
            energy += jl * jl;
        }
        EXPECT_GT (energy, 1.0f);
        farm.cancelJob (job);
        farm.cancelOwnedJobs (c.owner, false);
    }
    // Counts frames rendered by the reading thread; in real time the worker has to have made them
    // all.
    EXPECT_EQ (farm.getAudioThreadFrames(), 0);
}

// In real time the audio thread renders nothing itself: a snippet without a job stays silent,
// and a job the worker has not started plays silence until the worker's output is there, which
// then fades in over 3 ms.
TEST_F (FarmFixture, InRealTimeTheAudioThreadLeavesEveryJobToTheWorker)
{
    farm.setRealtime (true);
    SnippetStretcher slot;
    slot.prepare (rate, &farm);
    const auto at = now();
    const auto snippet = pitched (at - 60000, at - 20000, 4.0f, 0.75f);
    // Without a job a slot could only render by itself, which in real time it must not do, so it
    // gives zeros.
    slot.start (snippet, -1, memory, at);
    float l = 1, r = 1;
    for (int i = 0; i < 1000; ++i)
    {
        slot.nextSample (memory, i, at, l, r);
        ASSERT_EQ (l, 0.0f);
        ASSERT_EQ (r, 0.0f);
    }

    const auto job = farm.requestJob (snippet, at, 0, 40000, -1);
    ASSERT_GE (job, 0);
    slot.start (snippet, job, memory, at);
    std::int64_t i = 0;
    // Reads on as playback would, counting the silent frames until the first sound. The short
    // sleep gives the worker time to catch up.
    for (; i < 40000; ++i)
    {
        slot.nextSample (memory, i, at, l, r);
        if (l != 0.0f || r != 0.0f)
            break;
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    ASSERT_GT (i, 0) << "the worker cannot have seeked before the first read";
    ASSERT_LT (i, 20000);
    // The silent frames before the first sound were all asked for before they were rendered, so
    // each counts as late.
    EXPECT_GE (farm.getLateFrames(), i);
    const auto resumed = i;
    // Waits until the worker is well ahead, so no further gap can start a second fade within the
    // 300 frames compared.
    ASSERT_TRUE (waitFor ([&] { return farm.getJob (job).produced.load() > resumed + 300; }));
    for (; i < resumed + 300; ++i)
    {
        // The loop above already fetched the first sounding frame, and l and r still hold it, so
        // the slot moves on only from the next one.
        if (i > resumed)
            slot.nextSample (memory, i, at, l, r);
        float jl = 0, jr = 0;
        ASSERT_TRUE (farm.readJobSample (job, i, jl, jr));
        // Reading the job directly gives the samples without the fade. The gain starts at 1/144 on
        // the first sounding frame and reaches 1 at the 144th.
        const float gain = std::min (1.0f, (float) (i - resumed + 1) / 144.0f);
        ASSERT_FLOAT_EQ (l, jl * gain) << i;
        ASSERT_FLOAT_EQ (r, jr * gain) << i;
    }
    slot.releaseJob();
    EXPECT_EQ (farm.getAudioThreadFrames(), 0);
}
