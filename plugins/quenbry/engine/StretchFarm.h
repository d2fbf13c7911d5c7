#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <juce_core/juce_core.h>

#include "plugins/quenbry/engine/MemoryRecorder.h"
#include "plugins/quenbry/engine/StretchUnit.h"

namespace qnby::dsp
{
// One snippet rendered ahead of time into an output ring. The audio thread fills the plain
// fields while the job is idle and publishes them with the state word; the worker reads the
// state word first.
struct StretchJob
{
    static constexpr int ringFrames = 32768;
    // The audio thread renders a job itself only until the first frame it reads is in the ring.
    static constexpr int audioThreadFrames = 2 * StretchUnit::blockFrames;

    enum Kind : std::int32_t
    {
        idle = 0,
        requested = 1,
        running = 2,
        renderingOnAudioThread = 3
    };
    static constexpr std::int32_t kindMask = 3;

    std::atomic<std::int32_t> jobState { 0 };
    std::atomic<bool> stopRequested { false };
    std::atomic<std::int64_t> produced { 0 };
    std::atomic<std::int64_t> consumed { 0 };
    std::atomic<std::int64_t> limit { 0 };
    std::atomic<std::int64_t> deadline { 0 };
    std::atomic<std::int64_t> startAfter { 0 };
    // Memory positions the job reads; input outside counts as silence. Everything, unless the
    // job was asked for input that is not recorded in time or not remembered until it is played.
    std::atomic<std::int64_t> readFrom { std::numeric_limits<std::int64_t>::min() };
    std::atomic<std::int64_t> readTo { std::numeric_limits<std::int64_t>::max() };
    SnippetSpec snippet;
    bool held = false;
    bool marked = false;
    std::int64_t owner = -1;
    std::atomic<bool> consumerStarted { false };
    // Taken from the farm's pool when rendering starts and given back once every frame the job
    // will play is in the ring, or when it stops; null meanwhile. Touched only by the thread the
    // state word gives the job to.
    StretchUnit* unit = nullptr;
    // Two rings of ringFrames each, in the farm's one block of ring memory.
    std::array<float*, 2> outputRings {};
    std::array<std::array<float, StretchUnit::blockFrames>, 2> blocks {};

    // Back to a new job's state: idle at generation 0, nothing held, zeroed blocks.
    void renew();

    std::int32_t kind() const { return jobState.load (std::memory_order_acquire) & kindMask; }
    std::int32_t generation() const { return jobState.load (std::memory_order_acquire) >> 2; }
};

// The stretch worker: a thread that renders requested snippets earliest deadline first, and
// the protocol by which the audio thread requests, reads and gives back its 32 jobs.
class StretchFarm : public juce::Thread
{
public:
    static constexpr int numJobs = 32;
    // A stretcher is several megabytes, so jobs share a pool sized to what renders at once: the
    // worker, which finishes a job in a fraction of its playing time, starts one ahead of need
    // only while two or fewer are in flight. That leaves one for every voice slot (three voices,
    // two cross-fading) that renders on the audio thread or waits for its job, and one for a
    // stopped job the worker has not given back yet.
    static constexpr int numUnits = 9;
    static constexpr int voiceReserve = 7;
    // While the host plays in real time the audio thread renders nothing itself, so the worker
    // keeps back only one stretcher, for a job whose output is already being played.
    static constexpr int lateJobReserve = 1;
    // How long before its output is due a job for input still to be recorded may start at the
    // latest, in seconds: time for the worker's seek.
    static constexpr double startMargin = 0.15;
    // The share of a block's duration the audio thread may wait in all for a job the worker is
    // rendering, while the host plays in real time: a worker that keeps falling behind costs the
    // block no more than this.
    static constexpr double lateJobWaitShare = 0.1;

    StretchFarm();
    ~StretchFarm() override;

    // Whether prepare returns with the pool built, or leaves its stretchers to a helper thread
    // that hands each one to the pool as it is ready (a stretcher takes milliseconds to build,
    // a reply needs a recorded phrase first). Until then a render that wants one waits within the
    // late-job budget as for any busy stretcher.
    enum class Building
    {
        beforeReturning,
        inBackground
    };

    // Set-up thread (prepareToPlay, releaseResources); the worker is stopped meanwhile.
    void prepare (double newSampleRate, MemoryRecorder& memoryToRead, Building building = Building::beforeReturning);
    void stop();

    // Audio thread.
    // While the host plays in real time a request is refused only when every job is taken: a
    // snippet whose input is not all recorded before the job must start, or not all remembered
    // until its output is played, is rendered with silence in place of that input, as the
    // memory would read there.
    std::int32_t requestJob (const SnippetSpec& snippet, std::int64_t now, std::int64_t lead, std::int64_t length,
                             std::int64_t owner);
    // Returns false for a frame played as silence because the worker had not rendered it in time.
    bool readJobSample (std::int32_t job, std::int64_t i, float& left, float& right);
    void cancelJob (std::int32_t job);
    void cancelAll();
    void cancelOwnedJobs (std::int64_t owner, bool upTo);
    void unmarkOwnerJobs (std::int64_t owner);
    void cancelUnmarkedOwnerJobs (std::int64_t owner);
    void advanceClock (std::int32_t frames);
    void setRealtime (bool isRealtime) { realtime.store (isRealtime, std::memory_order_relaxed); }
    // Audio thread: whether it may render stretch frames itself. Only when the host renders
    // offline, where no block has a deadline, or when the worker is not running: in real time a
    // job's start-up alone takes several blocks' time, so it is left to the worker.
    bool audioThreadMayRender() const { return ! realtime.load (std::memory_order_relaxed) || ! isThreadRunning(); }
    // Audio thread: the stretch frames it rendered itself (a seek's input frames and each
    // block's output frames), counted since construction.
    void countAudioThreadFrames (std::int64_t frames)
    {
        audioThreadFrames.store (audioThreadFrames.load (std::memory_order_relaxed) + frames, std::memory_order_relaxed);
    }
    std::int64_t getAudioThreadFrames() const { return audioThreadFrames.load (std::memory_order_relaxed); }

    int seekLength (float rate) const;

    // Any thread: a free stretcher of the pool (restarted by whoever renders with it), or null.
    StretchUnit* takeUnit();
    // Audio thread: as takeUnit, but waits for one to come back within the same budget as a
    // late job (a stopped job's stretcher returns with the worker's next round).
    StretchUnit* takeUnitWaiting();
    void giveBackUnit (StretchUnit* unit);
    int freeUnits() const;
    // Any thread: stretchers of the pool built for the prepared rate so far.
    int readyUnits() const { return unitsReady.load (std::memory_order_acquire); }
    bool hasJobs() const { return ! jobs.empty(); }
    const StretchJob& getJob (int index) const { return *jobs[(size_t) index]; }
    std::int64_t getClock() const { return clock.load(); }
    double getWaitUsed() const { return waitUsed; }
    // Any thread: job frames played as silence because the worker had not rendered them within
    // the block's wait budget, and snippets left silent because no stretcher came back in time.
    std::int64_t getLateFrames() const { return lateFrames.load (std::memory_order_relaxed); }
    std::int64_t getUnitsMissed() const { return unitsMissed.load (std::memory_order_relaxed); }

private:
    void run() override;
    void startJob (StretchJob& job);
    void renderJobBlock (StretchJob& job);
    void cancel (StretchJob& job);
    bool validIndex (std::int32_t job) const { return job >= 0 && job < (std::int32_t) jobs.size(); }

    void giveBackJobUnit (StretchJob& job);
    void prepareUnits();
    void buildUnits();
    void handOver (size_t unit);
    bool anyUnitToBuild() const;
    bool anyWorkForBuilder() const;

    struct PooledUnit
    {
        StretchUnit unit;
        std::atomic<bool> taken { false };
        // Rate the stretcher was built for, 0 before it is; guarded by buildLock.
        double builtFor = 0.0;
    };

    std::vector<std::unique_ptr<StretchJob>> jobs;
    // All jobs' output rings in one allocation of fresh pages. A ring frame is read only after its
    // job wrote it, so the rings are not zeroed again when prepared anew.
    FreshPages<float> ringMemory;
    std::vector<std::unique_ptr<PooledUnit>> units;
    // Stretchers not yet built for the prepared rate count as taken, by the builder. The builder
    // lives from the first preparation that asks for it to destruction, so a preparation never
    // waits for a stretcher half built; it hands over only what it built for the current rate.
    std::thread builder;
    std::mutex buildLock;
    std::condition_variable buildWake, buildDone;
    bool builderExit = false;
    double buildRate = 0.0;
    // The memory's ring pages the builder maps after the stretchers; null while stopped.
    FreshPages<float>* memoryPages = nullptr;
    std::atomic<int> unitsReady { 0 };
    StretchAdapter::Latencies latencies;
    MemoryRecorder* memory = nullptr;
    std::atomic<bool> realtime { true };
    std::atomic<std::int64_t> clock { 0 };
    // Counted up as run() returns, so stop() visibly happens after everything the worker did.
    std::atomic<int> finishedRuns { 0 };
    // Written by the audio thread only.
    std::atomic<std::int64_t> lateFrames { 0 };
    std::atomic<std::int64_t> unitsMissed { 0 };
    std::atomic<std::int64_t> audioThreadFrames { 0 };
    void countLateFrame() { lateFrames.store (lateFrames.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed); }
    double sampleRate = 48000.0;
    double blockDuration = 10.0;
    double waitUsed = 0.0;
};
} // namespace qnby::dsp
