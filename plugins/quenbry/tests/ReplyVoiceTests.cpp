/*
 * Plays small hand-made plans through a reply voice one frame at a time and checks the gain,
 * length, position and silence that come out. planOf builds a plan, start hands it to the voice
 * with the shared memory, and render is called until isPlaying turns false. The farm has to be
 * prepared with the memory before a voice is prepared with the farm. Stretched snippets get their
 * sound through farm jobs, so the last tests also check that those jobs return to idle.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "plugins/quenbry/engine/ReplyVoice.h"
#include "plugins/quenbry/tests/QuenbryTestSignals.h"
#include "shared/testing/AllocationCounter.h"

using namespace qnby::dsp;

namespace
{
using qnby::testing::rate;
using qnby::testing::snippetOf;

// Numbers the snippets by their place in the list and sets cutCount to the full count, so the plan
// looks the same as one in which every snippet is a cut.
ReplyPlan planOf (std::initializer_list<SnippetSpec> snippets)
{
    ReplyPlan plan;
    for (const auto& s : snippets)
    {
        plan.snippets[(size_t) plan.count] = s;
        plan.snippets[(size_t) plan.count].index = plan.count;
        ++plan.count;
    }
    plan.cutCount = plan.count;
    return plan;
}

// Memory holding a steady 0.5 on both channels, so a plain voice's output is 0.5 x its gain.
struct VoiceFixture : ::testing::Test
{
    // Members are destroyed in reverse order: the voice goes before the farm it was prepared with,
    // and the farm before the memory its worker reads from.
    MemoryRecorder memory;
    StretchFarm farm;
    ReplyVoice voice;

    void SetUp() override
    {
        memory.prepare (rate);
        memory.setLength (30.0);
        for (int i = 0; i < 10 * 48000; ++i)
            memory.write (0.5f, 0.5f);
        farm.prepare (rate, memory);
        // The voices here play as fast as they can, as a host renders offline: a job the worker
        // has not rendered yet is waited for, or rendered on the spot.
        farm.setRealtime (false);
        voice.prepare (rate, &farm);
    }
    // The write position is one past the newest recorded frame, here 480000 after the ten seconds
    // written in SetUp.
    std::int64_t now() const { return memory.writePosition.load(); }
};
} // namespace

TEST_F (VoiceFixture, OneSnippetFadesInAndOutAndStopsAtItsLength)
{
    struct Case
    {
        std::int64_t length, fadeOut;
    };
    // The fade-out takes 1920 frames, but at most half the snippet: 1000 frames leave only 500 for
    // it.
    for (auto c : { Case { 24000, 1920 }, Case { 1000, 500 } })
    {
        voice.start (planOf ({ snippetOf (100000, 100000 + c.length) }), memory, now());
        ASSERT_TRUE (voice.isPlaying());
        std::vector<float> out;
        // The limit of ten extra frames turns a voice that does not stop into a failed length
        // check instead of an endless loop. Dividing by the recorded 0.5 leaves the bare gain.
        while (voice.isPlaying() && (std::int64_t) out.size() < c.length + 10)
            out.push_back (voice.render (memory, now()).left / 0.5f);
        ASSERT_EQ ((std::int64_t) out.size(), c.length);
        // The fade-in gain at frame n is (n + 1) / 144, so the first frame already sounds a little
        // and frame 143 reaches 1.
        EXPECT_NEAR (out[0], 1.0f / 144.0f, 1e-6f);
        EXPECT_NEAR (out[71], 72.0f / 144.0f, 1e-6f);
        EXPECT_EQ (out[(size_t) (c.length - c.fadeOut - 1)], 1.0f);
        // The fade-out gain is the number of frames left divided by the fade length. With 1920
        // left it is still 1, with 960 left it is 0.5, and the last frame has 1 / 1920.
        EXPECT_EQ (out[(size_t) (c.length - c.fadeOut)], 1.0f);
        EXPECT_NEAR (out[(size_t) (c.length - c.fadeOut / 2)], 0.5f, 1e-5f) << c.length;
        EXPECT_NEAR (out.back(), 1.0f / (float) c.fadeOut, 1e-6f);
        EXPECT_EQ (voice.render (memory, now()).left, 0.0f);
    }
}

TEST_F (VoiceFixture, NeighboursOverlapWithEqualPower)
{
    const std::int64_t first = 12000, second = 9000;
    voice.start (planOf ({ snippetOf (50000, 50000 + first), snippetOf (80000, 80000 + second) }), memory, now());
    // The overlap adds nothing to the length: the second snippet starts at frame 12000, while the
    // first plays on for 288 frames beyond its own end, giving 21000 in total.
    EXPECT_EQ (voice.getTotalLength(), first + second);
    EXPECT_EQ (voice.getCrossFadeLength(), 288);
    for (std::int64_t a = 0; a < 288; ++a)
    {
        const float g0 = voice.snippetGain (0, first + a), g1 = voice.snippetGain (1, a);
        ASSERT_NEAR (g0 * g0 + g1 * g1, 1.0f, 1e-5f) << a;
    }
    EXPECT_NEAR (voice.snippetGain (0, first + 288), 0.0f, 1e-6f);

    std::vector<float> out;
    while (voice.isPlaying())
        out.push_back (voice.render (memory, now()).left / 0.5f);
    ASSERT_EQ ((std::int64_t) out.size(), first + second);
    // Both snippets read the same steady level, so the output inside the overlap is the plain sum
    // of the two gains. That sum exceeds 1, because it is the squares that add up to 1.
    EXPECT_NEAR (out[(size_t) first + 100], voice.snippetGain (0, first + 100) + voice.snippetGain (1, 100), 1e-5f);
    EXPECT_NEAR (out[(size_t) first + 400], 1.0f, 1e-6f);
}

TEST_F (VoiceFixture, SwellRisesFromTenPercent)
{
    auto swelling = snippetOf (50000, 98000);
    swelling.swell = true;
    voice.start (planOf ({ snippetOf (10000, 20000), swelling, snippetOf (100000, 110000) }), memory, now());
    // Measured at frame 288, where the fade from the neighbour is over and the swell alone sets
    // the gain: 0.1 + 0.9 x 0.006^1.6, about 0.1003.
    EXPECT_NEAR (voice.snippetGain (1, 288), 0.1f + 0.9f * std::pow (288.0f / 48000.0f, 1.6f), 1e-5f);
    EXPECT_NEAR (voice.snippetGain (1, 47999), 1.0f, 1e-4f);
    // Halfway the curve gives 0.1 + 0.9 x 0.5^1.6, about 0.40. A straight rise would already be at
    // 0.55, so this check tells the two apart.
    EXPECT_LT (voice.snippetGain (1, 24000), 0.5f);
}

TEST_F (VoiceFixture, HalfSpeedLastsTwiceAndSounds)
{
    voice.start (planOf ({ snippetOf (100000, 112000, 0.0f, 0.5f) }), memory, now());
    EXPECT_EQ (voice.getTotalLength(), 24000);
    std::int64_t n = 0;
    float peak = 0.0f;
    while (voice.isPlaying())
    {
        peak = std::max (peak, std::abs (voice.render (memory, now()).left));
        ++n;
    }
    // 12000 frames of input at rate 0.5 make 24000 frames of output; at rate 2 below they make
    // 6000.
    EXPECT_EQ (n, 24000);
    EXPECT_GT (peak, 0.2f);

    voice.start (planOf ({ snippetOf (100000, 112000, 0.0f, 2.0f) }), memory, now());
    EXPECT_EQ (voice.getTotalLength(), 6000);
}

TEST_F (VoiceFixture, ReversedSnippetPositionRunsDown)
{
    auto backwards = snippetOf (100000, 110000);
    backwards.reversed = true;
    voice.start (planOf ({ backwards }), memory, now());
    // The end of a snippet is exclusive, so playing backwards begins at 110000 - 1.
    EXPECT_EQ (voice.currentPosition(), 109999);
    auto previous = voice.currentPosition();
    for (int i = 0; i < 9000; ++i)
    {
        voice.render (memory, now());
        ASSERT_LT (voice.currentPosition(), previous);
        previous = voice.currentPosition();
    }
    ReplyVoice idle;
    EXPECT_EQ (idle.currentPosition(), 0);
}

TEST_F (VoiceFixture, EmptyPlansStaySilent)
{
    voice.start (ReplyPlan {}, memory, now());
    EXPECT_FALSE (voice.isPlaying());
    // A snippet whose start equals its end has no frames to play, so it counts as nothing, just
    // like a plan with no snippets.
    voice.start (planOf ({ snippetOf (100, 100) }), memory, now());
    EXPECT_FALSE (voice.isPlaying());
}

TEST_F (VoiceFixture, PlainSnippetGivesBackAJobAtOnce)
{
    // The job is claimed for a pitch of 5, but the stretcher is then started on an unpitched
    // snippet at normal speed. That needs no stretching, so the stretcher drops the job instead of
    // holding it until the end.
    const auto job = farm.requestJob (snippetOf (100000, 110000, 5.0f), now(), 0, 10000, -1);
    ASSERT_GE (job, 0);
    SnippetStretcher s;
    s.prepare (rate, &farm);
    s.start (snippetOf (100000, 110000), job, memory, now());
    EXPECT_EQ (s.getJobIndex(), -1);
    const auto& j = farm.getJob (job);
    // The job turns idle on the worker's side some time after it is given back, so the test polls
    // for about a second at most.
    for (int tries = 0; tries < 500 && j.kind() != StretchJob::idle; ++tries)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    EXPECT_EQ (j.kind(), StretchJob::idle);
}

TEST_F (VoiceFixture, StretchedRepliesAllocateNothingAndGiveTheirJobsBack)
{
    // Mixes pitched, slowed, filtered, reversed and sped-up snippets. Their lengths after
    // stretching are 10000, 16000, 8000, 2000 and 8000, so one round is 44000 frames and two
    // rounds pass the 60000 checked below.
    auto plan = planOf ({ snippetOf (100000, 110000, 7.0f), snippetOf (110000, 118000, 0.0f, 0.5f),
                          snippetOf (118000, 126000), snippetOf (126000, 130000, -12.0f, 2.0f),
                          snippetOf (130000, 140000, 12.0f, 1.25f) });
    plan.snippets[2].filterMode = 1;
    plan.snippets[2].cutoff = 800.0f;
    plan.snippets[3].reversed = true;

    ReplyVoice second;
    second.prepare (rate, &farm);
    std::int64_t rendered = 0;
    {
        tolvane::testing::AllocationCounter counter;
        for (int round = 0; round < 2; ++round)
        {
            voice.start (plan, memory, now());
            second.start (plan, memory, now());
            while (voice.isPlaying())
            {
                voice.render (memory, now());
                second.render (memory, now());
                // Moves the farm's clock on once per 512 frames, as a host working in blocks of
                // that size would.
                if (++rendered % 512 == 0)
                    farm.advanceClock (512);
            }
        }
        // The loop above watches only the first voice, so the second is stopped explicitly before
        // the jobs are expected back.
        second.stop();
        EXPECT_EQ (counter.count(), 0);
    }
    EXPECT_GT (rendered, 60000);
    bool allIdle = false;
    for (int tries = 0; tries < 300 && ! allIdle; ++tries)
    {
        // Starts each try afresh, so the result says that all jobs were idle in one and the same
        // pass.
        allIdle = true;
        for (int i = 0; i < StretchFarm::numJobs; ++i)
            allIdle = allIdle && farm.getJob (i).kind() == StretchJob::idle;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    EXPECT_TRUE (allIdle);
}
