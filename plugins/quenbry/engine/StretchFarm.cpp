/*
 * Renders audio snippets ahead of playback into per-job rings, so the audio thread mostly copies
 * samples. A request claims an idle job, fills its fields and publishes them through the job's
 * atomic state word. The worker loop then starts or continues whichever job runs dry first, one
 * step per round, and the reader either finds its frame in the ring, waits briefly for it or,
 * offline, renders it itself. Stretchers come from a shared pool that a builder thread or the
 * preparing thread fills. prepare() must run before requests can succeed, and advanceClock()
 * renews the wait budget that all reads of a block share.
 */
#include "plugins/quenbry/engine/StretchFarm.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

#include "plugins/quenbry/engine/ZeroedBuffer.h"

namespace qnby::dsp
{
namespace
{
// Replaces the two low bits, the kind, and keeps the generation above them: state 13 is generation
// 3 requested, and with kind running it becomes 14, still generation 3.
constexpr std::int32_t withKind (std::int32_t state, std::int32_t kind)
{
    return (state & ~StretchJob::kindMask) | kind;
}
} // namespace

// Starts no thread and creates no jobs. Until prepare() has run, requestJob() returns -1 and
// readJobSample() plays silence.
StretchFarm::StretchFarm() : juce::Thread ("Quenbry stretch") {}

StretchFarm::~StretchFarm()
{
    // This ends the worker only. The builder outlives stop() so that it can serve several
    // preparations, and has to be told separately to exit.
    stop();
    if (builder.joinable())
    {
        {
            const std::lock_guard lock (buildLock);
            // Set under the lock the builder tests its condition with, so the wake-up cannot fall
            // between that test and its going to sleep.
            builderExit = true;
        }
        buildWake.notify_all();
        builder.join();
    }
}

// Resets all jobs, then settles which stretchers still need building. The worker starts last,
// because it walks the jobs and pool without a lock.
void StretchFarm::prepare (double newSampleRate, MemoryRecorder& memoryToRead, Building building)
{
    stop();
    memory = &memoryToRead;
    // A rate of zero or less falls back to 48000, which also keeps the rate distinct from the 0
    // that marks an unbuilt stretcher.
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    latencies = StretchUnit::latenciesFor (sampleRate);
    blockDuration = 10.0;
    waitUsed = 0.0;

    // Jobs come back as new (generation 0, nothing held) with zeroed rings; the rings keep their
    // memory.
    while ((int) jobs.size() < numJobs)
        jobs.push_back (std::make_unique<StretchJob>());
    if (ringMemory.size() == 0)
    {
        // Jobs are claimed lowest index first and a few are ever in flight at once, so most rings
        // are never written: each ring's pages are left to the worker's first write, apart from
        // the head the audio thread writes when it starts a job itself.
        ringMemory.allocate ((size_t) numJobs * 2 * StretchJob::ringFrames, false);
        for (size_t ring = 0; ring < 2 * (size_t) numJobs; ++ring)
            ringMemory.populate (ring * (size_t) StretchJob::ringFrames, (size_t) StretchJob::audioThreadFrames);
    }
    for (size_t j = 0; j < jobs.size(); ++j)
    {
        jobs[j]->renew();
        // Job j owns rings 2j and 2j + 1, so job 3 has its left ring at 6 * 32768 and its right
        // ring at 7 * 32768 floats into the block.
        for (size_t c = 0; c < 2; ++c)
            jobs[j]->outputRings[c] = ringMemory.data() + (2 * j + c) * (size_t) StretchJob::ringFrames;
    }

    while ((int) units.size() < numUnits)
        units.push_back (std::make_unique<PooledUnit>());

    {
        // Every stretcher is free again after stop(). One built for this rate stays in the pool
        // as it is, since each snippet restarts it before rendering; the others go to the builder.
        const std::lock_guard lock (buildLock);
        buildRate = sampleRate;
        memoryPages = &memoryToRead.ringPages();
        int ready = 0;
        for (auto& pooled : units)
        {
            const bool current = pooled->builtFor == sampleRate;
            // Marking an outdated stretcher as taken hides it from takeUnit() until handOver()
            // clears the flag.
            pooled->taken.store (! current);
            ready += current ? 1 : 0;
        }
        unitsReady.store (ready);
    }

    if (building == Building::inBackground && ! builder.joinable())
    {
        try
        {
            // If the system refuses a thread, the exception is swallowed and builder stays
            // unjoinable, so the branch below builds everything on this thread instead.
            builder = std::thread ([this] { buildUnits(); });
        }
        catch (const std::system_error&)
        {
        }
    }
    if (builder.joinable())
    {
        buildWake.notify_all();
        if (building == Building::beforeReturning)
        {
            std::unique_lock lock (buildLock);
            // Waits for the memory pages as well as the stretchers. The predicate reads state
            // guarded by buildLock, which the wait holds whenever it evaluates it.
            buildDone.wait (lock, [this] { return ! anyWorkForBuilder(); });
        }
    }
    else
    {
        prepareUnits();
        const std::lock_guard lock (buildLock);
        memoryPages->populateAll();
    }

    if (! isThreadRunning())
        startThread (juce::Thread::Priority::high);
}

// The caller must hold buildLock, or be sure that no builder thread exists, since builtFor and
// buildRate change under it.
bool StretchFarm::anyUnitToBuild() const
{
    for (const auto& pooled : units)
        if (pooled->builtFor != buildRate)
            return true;
    return false;
}

bool StretchFarm::anyWorkForBuilder() const
{
    return anyUnitToBuild() || (memoryPages != nullptr && ! memoryPages->fullyPopulated());
}

// Call with buildLock held and the stretcher fully prepared. The release store on taken comes
// after the preparation, so a thread that acquires the stretcher sees it complete.
void StretchFarm::handOver (size_t unit)
{
    units[unit]->builtFor = buildRate;
    units[unit]->taken.store (false, std::memory_order_release);
    unitsReady.fetch_add (1, std::memory_order_acq_rel);
}

// Loops until told to exit, doing one piece of work per pass and checking its orders again in
// between, so an exit request or a new rate takes effect after the current piece.
void StretchFarm::buildUnits()
{
    const juce::ScopedNoDenormals noDenormals;
    // First the stretchers, then the rest of the memory, which its writer reaches only seconds
    // later. Pages are mapped a couple of megabytes per step under the lock,
    // so stop() waits for one step at most before the memory may be prepared anew.
    constexpr size_t valuesPerStep = (size_t) 1 << 19;
    std::unique_lock lock (buildLock);
    for (;;)
    {
        buildWake.wait (lock, [this] { return builderExit || anyWorkForBuilder(); });
        if (builderExit)
            return;
        if (anyUnitToBuild())
        {
            size_t i = 0;
            // Needs no bounds check: anyUnitToBuild() has just found such a stretcher and the lock
            // has been held since.
            while (units[i]->builtFor == buildRate)
                ++i;
            const auto rate = buildRate;
            // Building is slow, so it runs unlocked and leaves prepare() and stop() free to take
            // the lock. The rate was copied first because buildRate may change meanwhile.
            lock.unlock();
            units[i]->unit.prepare (rate);
            lock.lock();
            // A preparation for another rate meanwhile leaves the stretcher to be built again.
            if (rate == buildRate)
                handOver (i);
        }
        else if (memoryPages != nullptr)
        {
            // Runs with the lock held, so once stop() has set memoryPages to null under the same
            // lock, no mapping is in progress. A step is 524288 floats, or 2 MiB.
            memoryPages->populateNext (valuesPerStep);
        }
        if (! anyWorkForBuilder())
            buildDone.notify_all();
    }
}

// Only for a stopped farm: the fields are reset one by one with no state word protecting them. The
// unit pointer is dropped without being given back, which relies on stop() having returned it to
// the pool.
void StretchJob::renew()
{
    jobState.store (0);
    stopRequested.store (false);
    produced.store (0);
    consumed.store (0);
    limit.store (0);
    deadline.store (0);
    startAfter.store (0);
    readFrom.store (std::numeric_limits<std::int64_t>::min());
    readTo.store (std::numeric_limits<std::int64_t>::max());
    snippet = {};
    held = marked = false;
    owner = -1;
    consumerStarted.store (false);
    unit = nullptr;
    for (auto& block : blocks)
        block.fill (0.0f);
}

// Used when there is no builder thread, so builtFor can be read here without the lock. Returns
// once every outdated stretcher is built and handed over.
void StretchFarm::prepareUnits()
{
    // Each stretcher is built by itself, and building one is mostly the operating system handing
    // out fresh pages, so the first is built here and the rest shared out over a few helpers.
    std::vector<size_t> toBuild;
    for (size_t i = 0; i < units.size(); ++i)
        if (units[i]->builtFor != sampleRate)
            toBuild.push_back (i);
    if (toBuild.empty())
        return;
    units[toBuild.front()]->unit.prepare (sampleRate);
    // An unknown core count is reported as 0, which clamps to no helpers, and this thread then
    // builds them all. Four cores or more give three helpers.
    const auto helpers = (size_t) std::clamp ((int) std::thread::hardware_concurrency() - 1, 0, 3);
    std::vector<std::thread> threads;
    for (size_t h = 0; h < helpers; ++h)
        threads.emplace_back ([this, h, helpers, &toBuild] {
            // Each helper strides through the list from its own offset, so no two touch the same
            // stretcher. With nine to build and three helpers, the first takes entries 1, 4 and 7,
            // the second 2, 5 and 8, the third 3 and 6.
            for (size_t k = 1 + h; k < toBuild.size(); k += helpers)
                units[toBuild[k]]->unit.prepare (sampleRate);
        });
    if (helpers == 0)
        for (size_t k = 1; k < toBuild.size(); ++k)
            units[toBuild[k]]->unit.prepare (sampleRate);
    for (auto& thread : threads)
        thread.join();
    const std::lock_guard lock (buildLock);
    for (auto i : toBuild)
        handOver (i);
}

// Leaves all jobs idle and their stretchers back in the pool. The jobs' fields are touched only
// after the worker has been stopped, since it uses them without a lock.
void StretchFarm::stop()
{
    {
        const std::lock_guard lock (buildLock);
        memoryPages = nullptr;
    }
    stopThread (2000);
    (void) finishedRuns.load (std::memory_order_acquire);
    for (auto& job : jobs)
    {
        giveBackJobUnit (*job);
        // Keeps the generation, so a state value remembered from before still differs from that of
        // the job's next request.
        job->jobState.store (withKind (job->jobState.load(), StretchJob::idle));
    }
}

int StretchFarm::seekLength (float rate) const
{
    return units.empty() ? 0 : latencies.seekLength (rate);
}

// Takes no lock, so the audio thread can call it. The relaxed test skips busy stretchers cheaply,
// and the exchange decides between two threads that both saw one free.
StretchUnit* StretchFarm::takeUnit()
{
    for (auto& pooled : units)
    {
        bool expected = false;
        if (! pooled->taken.load (std::memory_order_relaxed)
            && pooled->taken.compare_exchange_strong (expected, true, std::memory_order_acquire))
            return &pooled->unit;
    }
    return nullptr;
}

StretchUnit* StretchFarm::takeUnitWaiting()
{
    if (auto* unit = takeUnit())
        return unit;
    // In real time this is a tenth of the block: 512 frames at 48000 last 10.67 ms and allow about
    // 1.07 ms. Offline it is ten seconds.
    const double budget = realtime.load (std::memory_order_relaxed) ? blockDuration * lateJobWaitShare : 10000.0;
    if (waitUsed >= budget)
        return nullptr;
    const double started = juce::Time::getMillisecondCounterHiRes();
    for (;;)
    {
        std::this_thread::yield();
        const double waited = juce::Time::getMillisecondCounterHiRes() - started;
        if (auto* unit = takeUnit())
        {
            waitUsed += waited;
            return unit;
        }
        if (waited + waitUsed > budget)
        {
            // Marks the whole budget as spent, so further waits in this block give up at once
            // instead of each adding its own delay.
            waitUsed = budget;
            unitsMissed.store (unitsMissed.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
            return nullptr;
        }
    }
}

// A pointer that is not in the pool, null included, matches nothing and has no effect.
void StretchFarm::giveBackUnit (StretchUnit* unit)
{
    for (auto& pooled : units)
        if (&pooled->unit == unit)
            pooled->taken.store (false, std::memory_order_release);
}

// A momentary count that may be outdated on return. It suits the worker's choice of when to start
// jobs, but takeUnit() can still fail afterwards.
int StretchFarm::freeUnits() const
{
    int n = 0;
    for (const auto& pooled : units)
        n += pooled->taken.load (std::memory_order_relaxed) ? 0 : 1;
    return n;
}

void StretchFarm::giveBackJobUnit (StretchJob& job)
{
    // The pointer is cleared before the stretcher becomes free, so the job cannot use one that
    // another thread has taken, and a second call does nothing.
    if (job.unit != nullptr)
        giveBackUnit (std::exchange (job.unit, nullptr));
}

// Returns a job index, or -1 when refused. An owner of 0 or more asks for a job to be held for
// later, a negative owner for one to play now. Either may be given a held job that already renders
// the same snippet; otherwise an idle job is claimed.
std::int32_t StretchFarm::requestJob (const SnippetSpec& snippet, std::int64_t now, std::int64_t lead,
                                      std::int64_t length, std::int64_t owner)
{
    if (jobs.empty() || memory == nullptr)
        return -1;

    for (size_t i = 0; i < jobs.size(); ++i)
    {
        auto& job = *jobs[i];
        if (job.kind() == StretchJob::idle || ! job.held || job.marked || job.stopRequested.load())
            continue;
        // The limit includes one spare block, so this accepts only jobs rendered at least as far
        // as the new request needs.
        if (job.limit.load (std::memory_order_relaxed) < length + StretchUnit::blockFrames)
            continue;
        // A voice may take over any owner's job, provided its input was due to be complete by now.
        const bool ownerMatches = owner >= 0 ? job.owner == owner : job.startAfter.load (std::memory_order_relaxed) <= now;
        const auto& s = job.snippet;
        if (ownerMatches && s.start == snippet.start && s.end == snippet.end && s.reversed == snippet.reversed
            && s.pitch == snippet.pitch && s.rate == snippet.rate)
        {
            // An owner's repeated request protects the job from cancelUnmarkedOwnerJobs(). A
            // voice's request releases it from its owner, so later owner cancellations pass it by.
            if (owner >= 0)
                job.marked = true;
            else
                job.held = false;
            return (std::int32_t) i;
        }
    }

    // Rounds up generously to whole blocks. If a block is 256 frames, a length of 1000 gives 1511
    // / 256 = 5, plus 1 makes 6 blocks, so at rate 1 the input needed is 1536 frames plus the seek
    // and 2 spare.
    const auto blocks = (length + 511) / StretchUnit::blockFrames + 1;
    const auto need = std::llrint ((double) (blocks * StretchUnit::blockFrames) * (double) snippet.rate)
                      + seekLength (snippet.rate) + 2;
    // Both ends are inclusive. A reversed snippet reads downwards from its end: with end 10000 and
    // need 2000 it covers 8000 to 9999.
    const auto first = snippet.reversed ? snippet.end - need : snippet.start;
    const auto last = snippet.reversed ? snippet.end - 1 : snippet.start + need;

    const auto oldestNow = now - memory->available (now);
    // The memory keeps overwriting its oldest input while the job waits and plays. With now
    // 500000, lead 24000, length 12000, a 256-frame block and a memory of 480000, anything before
    // 536256 - 480000 = 56256 may be gone by the end.
    const auto oldestWhenPlayed = now + lead + length + StretchUnit::blockFrames - memory->getLength();
    const auto oldest = std::max ({ (std::int64_t) 0, oldestNow, oldestWhenPlayed });
    const auto recordedBy = owner >= 0 ? now + lead : now;
    auto readFrom = std::numeric_limits<std::int64_t>::min();
    auto readTo = std::numeric_limits<std::int64_t>::max();
    auto startAfter = last + 1;
    const bool silenceUnsafeInput = ! audioThreadMayRender();
    if (first < oldest)
    {
        if (! silenceUnsafeInput)
            return -1;
        readFrom = oldest;
    }
    if (last >= recordedBy)
    {
        if (! silenceUnsafeInput)
            return -1;
        // What is recorded by the time the worker must start, at the latest.
        const auto margin = (std::int64_t) std::llround (startMargin * sampleRate);
        // At 48000 the margin is 7200 frames. A lead of 24000 lets the job wait for input up to
        // now + 16800, while a lead of 5000 is shorter than the margin and leaves only what is
        // recorded now.
        readTo = owner >= 0 ? now + std::max ((std::int64_t) 0, lead - margin) : now;
        startAfter = readTo;
    }

    for (size_t i = 0; i < jobs.size(); ++i)
    {
        auto& job = *jobs[i];
        const auto state = job.jobState.load (std::memory_order_acquire);
        if ((state & StretchJob::kindMask) != StretchJob::idle)
            continue;
        job.snippet = snippet;
        job.limit.store (length + StretchUnit::blockFrames, std::memory_order_relaxed);
        // Deadlines count on the farm's own clock, not in memory positions, because the worker
        // compares them with that clock.
        job.deadline.store (clock.load (std::memory_order_relaxed) + lead, std::memory_order_relaxed);
        job.held = job.marked = owner >= 0;
        job.owner = owner;
        job.startAfter.store (startAfter, std::memory_order_relaxed);
        job.readFrom.store (readFrom, std::memory_order_relaxed);
        job.readTo.store (readTo, std::memory_order_relaxed);
        job.consumerStarted.store (false, std::memory_order_relaxed);
        job.stopRequested.store (false, std::memory_order_relaxed);
        job.produced.store (0, std::memory_order_relaxed);
        job.consumed.store (0, std::memory_order_relaxed);
        // Adding 4 raises the generation: idle at generation 3 is 12 and becomes 17, requested at
        // generation 4. The release store must come last, since it publishes all the fields
        // written above to the worker.
        job.jobState.store ((state & ~StretchJob::kindMask) + 4 + StretchJob::requested, std::memory_order_release);
        return (std::int32_t) i;
    }
    return -1;
}

namespace
{
// Reads a job's input straight from the memory's ring, silence outside the job's range.
struct JobReader
{
    const MemoryRecorder* memory;
    std::int64_t from, to;

    JobReader (const MemoryRecorder* m, const StretchJob& job)
        : memory (m), from (job.readFrom.load (std::memory_order_relaxed)), to (job.readTo.load (std::memory_order_relaxed))
    {
    }

    float operator() (int channel, std::int64_t position) const
    {
        // The range is half open: a position equal to the upper bound already reads as silence.
        return position < from || position >= to ? 0.0f : memory->ringSample (channel, position);
    }
};
} // namespace

// Needs job.unit to be set. It puts no frames in the ring, so produced stays 0 until the first
// renderJobBlock().
void StretchFarm::startJob (StretchJob& job)
{
    job.unit->start (job.snippet, JobReader (memory, job), job.limit.load (std::memory_order_relaxed));
}

// Appends one block to the job's ring. The caller must own the job through its state word and, on
// the worker, have checked that the ring has room.
void StretchFarm::renderJobBlock (StretchJob& job)
{
    job.unit->renderBlock (job.blocks[0].data(), job.blocks[1].data(), JobReader (memory, job));
    const auto produced = job.produced.load (std::memory_order_relaxed);
    for (int k = 0; k < StretchUnit::blockFrames; ++k)
    {
        const auto index = (size_t) ((produced + k) % StretchJob::ringFrames);
        job.outputRings[0][index] = job.blocks[0][(size_t) k];
        job.outputRings[1][index] = job.blocks[1][(size_t) k];
    }
    // The last needed block is done, so the stretcher returns to the pool while the ring stays
    // readable. With a limit of 1256 and 256-frame blocks, that is the fifth block, ending at
    // 1280.
    if (produced + StretchUnit::blockFrames >= job.limit.load (std::memory_order_relaxed))
        giveBackJobUnit (job);
    // Published only after the samples are written, so a reader that sees the new count also sees
    // the frames it covers.
    job.produced.store (produced + StretchUnit::blockFrames, std::memory_order_release);
}

// Frames must be read in ascending order, because the worker may overwrite those before the latest
// one. An invalid job or a frame past the limit is plain silence and returns true, so it does not
// count as late.
bool StretchFarm::readJobSample (std::int32_t index, std::int64_t i, float& left, float& right)
{
    left = right = 0.0f;
    if (! validIndex (index))
        return true;
    auto& job = *jobs[(size_t) index];
    if (i >= job.limit.load (std::memory_order_relaxed))
        return true;

    // Stored before looking for the frame, so that even a read that comes too late frees ring
    // space and tells the worker how urgent the job is.
    job.consumed.store (i, std::memory_order_relaxed);
    job.consumerStarted.store (true, std::memory_order_relaxed);

    if (i >= job.produced.load (std::memory_order_acquire))
    {
        auto state = job.jobState.load (std::memory_order_acquire);
        if (! audioThreadMayRender())
        {
            // One the audio thread began while the host rendered offline goes on with the worker.
            if ((state & StretchJob::kindMask) == StretchJob::renderingOnAudioThread)
            {
                state = withKind (state, StretchJob::running);
                job.jobState.store (state, std::memory_order_release);
            }
            // A job the worker has not started, or is still seeking, takes it longer than any wait
            // within a block: the worker sees that its output is being played and starts it first.
            if ((state & StretchJob::kindMask) != StretchJob::running || job.produced.load (std::memory_order_acquire) == 0)
            {
                countLateFrame();
                return false;
            }
        }
        if ((state & StretchJob::kindMask) == StretchJob::requested)
        {
            if (auto* unit = takeUnit())
            {
                // The worker may claim the same request at this moment, and only one exchange
                // succeeds. On failure state receives the worker's value, so the code below waits
                // for the worker instead.
                if (job.jobState.compare_exchange_strong (state, withKind (state, StretchJob::renderingOnAudioThread),
                                                          std::memory_order_acq_rel))
                {
                    job.unit = unit;
                    startJob (job);
                    countAudioThreadFrames (job.unit->seekLength);
                    state = withKind (state, StretchJob::renderingOnAudioThread);
                }
                else
                {
                    giveBackUnit (unit);
                }
            }
        }

        if ((state & StretchJob::kindMask) == StretchJob::renderingOnAudioThread)
        {
            while (i >= job.produced.load (std::memory_order_relaxed))
            {
                renderJobBlock (job);
                countAudioThreadFrames (StretchUnit::blockFrames);
            }
            // Hands the job and its stretcher to the worker, which renders the rest. The release
            // store makes the ring and the stretcher's state visible to it.
            job.jobState.store (withKind (state, StretchJob::running), std::memory_order_release);
        }
        else
        {
            const double budget = realtime.load (std::memory_order_relaxed) ? blockDuration * lateJobWaitShare : 10000.0;
            if (waitUsed >= budget)
            {
                countLateFrame();
                return false;
            }
            const double started = juce::Time::getMillisecondCounterHiRes();
            while (i >= job.produced.load (std::memory_order_acquire))
            {
                std::this_thread::yield();
                if (juce::Time::getMillisecondCounterHiRes() - started + waitUsed > budget)
                {
                    // One timeout uses up the budget, so the remaining missing frames of this
                    // block turn silent immediately.
                    waitUsed = budget;
                    countLateFrame();
                    return false;
                }
            }
            waitUsed += juce::Time::getMillisecondCounterHiRes() - started;
        }
    }

    const auto ringIndex = (size_t) (i % StretchJob::ringFrames);
    left = job.outputRings[0][ringIndex];
    right = job.outputRings[1][ringIndex];
    return true;
}

// Ends a job according to who holds it. A running one cannot be made idle here, as the worker may
// be in the middle of a block with its stretcher, so it is only flagged and the worker frees it.
void StretchFarm::cancel (StretchJob& job)
{
    auto state = job.jobState.load (std::memory_order_acquire);
    for (;;)
    {
        const auto kind = state & StretchJob::kindMask;
        if (kind == StretchJob::requested)
        {
            if (job.jobState.compare_exchange_weak (state, withKind (state, StretchJob::idle), std::memory_order_acq_rel))
                return;
            // The failed exchange has reloaded state: the loop tries again after a spurious
            // failure, or takes the running branch if the worker claimed the job in between.
            continue;
        }
        if (kind == StretchJob::running)
            job.stopRequested.store (true, std::memory_order_release);
        else if (kind == StretchJob::renderingOnAudioThread)
        {
            giveBackJobUnit (job);
            job.jobState.store (withKind (state, StretchJob::idle), std::memory_order_release);
        }
        return;
    }
}

void StretchFarm::cancelJob (std::int32_t index)
{
    if (validIndex (index))
        cancel (*jobs[(size_t) index]);
}

void StretchFarm::cancelAll()
{
    for (auto& job : jobs)
        if (job->kind() != StretchJob::idle)
            cancel (*job);
}

// With upTo set, owner 5 also cancels jobs of owners 3 and 4 but not 6. Jobs taken over by a voice
// are no longer held and keep playing.
void StretchFarm::cancelOwnedJobs (std::int64_t owner, bool upTo)
{
    for (auto& job : jobs)
    {
        if (! job->held || job->kind() == StretchJob::idle)
            continue;
        if (upTo ? job->owner <= owner : job->owner == owner)
        {
            job->held = false;
            cancel (*job);
        }
    }
}

// First step of renewing an owner's jobs: clear the marks, request again what is still wanted,
// then call cancelUnmarkedOwnerJobs() to drop the rest.
void StretchFarm::unmarkOwnerJobs (std::int64_t owner)
{
    for (auto& job : jobs)
        if (job->held && job->owner == owner)
            job->marked = false;
}

void StretchFarm::cancelUnmarkedOwnerJobs (std::int64_t owner)
{
    for (auto& job : jobs)
    {
        if (! job->held || job->owner != owner)
            continue;
        if (! job->marked && job->kind() != StretchJob::idle)
        {
            job->held = false;
            cancel (*job);
        }
        else
        {
            job->marked = false;
        }
    }
}

// Belongs once in each block, since it sets the block duration behind the wait budget and clears
// what has been used of it. 512 frames at 48000 give 10.67 ms.
void StretchFarm::advanceClock (std::int32_t frames)
{
    clock.fetch_add (frames, std::memory_order_relaxed);
    blockDuration = frames * 1000.0 / sampleRate;
    waitUsed = 0.0;
}

void StretchFarm::run()
{
    const juce::ScopedNoDenormals noDenormals;

    while (! threadShouldExit())
    {
        const auto now = clock.load (std::memory_order_relaxed);
        const auto written = memory != nullptr ? memory->writePosition.load (std::memory_order_acquire) : 0;
        bool busy = false;
        // With nine stretchers, a new start offline needs eight or nine free, and in real time at
        // least two.
        const bool mayStart = freeUnits() > (audioThreadMayRender() ? voiceReserve : lateJobReserve);
        StretchJob* winner = nullptr;
        std::int32_t winnerState = 0;
        auto winnerKey = std::numeric_limits<std::int64_t>::max();

        for (auto& jobPointer : jobs)
        {
            auto& job = *jobPointer;
            const auto state = job.jobState.load (std::memory_order_acquire);
            const auto kind = state & StretchJob::kindMask;
            if (kind == StretchJob::idle || kind == StretchJob::renderingOnAudioThread)
            {
                // A job on the audio thread counts as busy because it will soon be handed over, so
                // the worker should look again after the short wait.
                busy = busy || kind != StretchJob::idle;
                continue;
            }
            busy = true;

            std::int64_t key = 0;
            if (kind == StretchJob::requested)
            {
                // A voice already waiting for the job may use its own share of the pool.
                if (! (mayStart || job.consumerStarted.load (std::memory_order_relaxed))
                    || written < job.startAfter.load (std::memory_order_relaxed))
                    continue;
                key = job.deadline.load (std::memory_order_relaxed);
            }
            else
            {
                if (job.stopRequested.load (std::memory_order_acquire))
                {
                    // The flag is cleared and the stretcher returned before the job turns idle.
                    // From then on the audio thread may reuse the job, and a later clear could
                    // erase a new stop request.
                    job.stopRequested.store (false, std::memory_order_relaxed);
                    giveBackJobUnit (job);
                    auto expected = state;
                    job.jobState.compare_exchange_strong (expected, withKind (state, StretchJob::idle),
                                                          std::memory_order_acq_rel);
                    continue;
                }
                const auto produced = job.produced.load (std::memory_order_relaxed);
                const auto consumed = job.consumed.load (std::memory_order_relaxed);
                // Skips a finished job, which stays running and readable until cancelled, and one
                // whose next block would overwrite unread frames: with 32768 produced and none
                // consumed, the ring is full.
                if (produced >= job.limit.load (std::memory_order_relaxed)
                    || produced - consumed + StretchUnit::blockFrames > StretchJob::ringFrames)
                    continue;
                // Estimates when the ring runs dry. A playing job at clock 100000 with 1024 frames
                // produced and 900 consumed gets 100124, and goes ahead of a waiting one due at
                // 100100 with 512 produced, which gets 100612.
                key = job.consumerStarted.load (std::memory_order_relaxed)
                          ? now + produced - consumed
                          : job.deadline.load (std::memory_order_relaxed) + produced;
            }
            if (key < winnerKey)
            {
                winnerKey = key;
                winner = &job;
                winnerState = state;
            }
        }

        if (winner == nullptr)
        {
            wait (busy ? 1 : 10);
            continue;
        }

        if ((winnerState & StretchJob::kindMask) == StretchJob::requested)
        {
            auto* unit = takeUnit();
            // The audio thread may have taken the last stretcher since the count, so the choice is
            // made afresh.
            if (unit == nullptr)
                continue;
            auto expected = winnerState;
            // Compares the whole state word, generation included, so it fails if the request was
            // cancelled, claimed by the audio thread or replaced by a newer one since the scan.
            if (winner->jobState.compare_exchange_strong (expected, withKind (winnerState, StretchJob::running),
                                                          std::memory_order_acq_rel))
            {
                winner->unit = unit;
                startJob (*winner);
            }
            else
            {
                giveBackUnit (unit);
            }
        }
        else
        {
            // Only one block per round, so a job that has become more urgent gets its turn before
            // the next.
            renderJobBlock (*winner);
        }
    }
    finishedRuns.fetch_add (1, std::memory_order_release);
}
} // namespace qnby::dsp
