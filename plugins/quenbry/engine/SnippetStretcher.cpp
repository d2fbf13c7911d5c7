/*
 * Produces a snippet's samples by a route chosen at its start: direct memory reads if it needs no
 * stretching, a farm job if a handle came with it, otherwise blocks rendered here. If none of
 * these can deliver, the output is silence. Prepare runs first, then start once per snippet, then
 * nextSample frame by frame. The filter keeps its state between samples, and start clears it.
 */
#include "plugins/quenbry/engine/SnippetStretcher.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qnby::dsp
{
void SnippetStretcher::prepare (double newSampleRate, StretchFarm* farmToUse)
{
    sampleRate = (float) (newSampleRate > 0.0 ? newSampleRate : 48000.0);
    resumeFadeLength = std::max (1, (int) std::lround (0.003 * sampleRate));
    resumeFade = resumeFadeLength;
    farm = farmToUse;
    jobIndex = -1;
    // A borrowed stretcher went with the farm's own preparation.
    unit = nullptr;
    if (farm == nullptr)
    {
        if (ownUnit == nullptr)
            ownUnit = std::make_unique<StretchUnit>();
        ownUnit->prepare (sampleRate);
        unit = ownUnit.get();
    }
    else
    {
        ownUnit.reset();
    }
}

void SnippetStretcher::releaseJob()
{
    if (jobIndex >= 0 && farm != nullptr)
        farm->cancelJob (jobIndex);
    jobIndex = -1;
    // Without a farm, unit points at ownUnit and must survive the release.
    if (farm != nullptr && unit != nullptr)
    {
        farm->giveBackUnit (unit);
        unit = nullptr;
    }
}

void SnippetStretcher::start (const SnippetSpec& newSnippet, std::int32_t job, const MemoryRecorder& memory,
                              std::int64_t now, std::int64_t frames)
{
    // Comes first, because the job and unit held for the previous snippet are about to be
    // replaced.
    releaseJob();

    snippet = newSnippet;
    stretching = needsStretching (snippet);
    blockReadIndex = blockFill = 0;
    resumeFade = resumeFadeLength;
    ic1 = {};
    ic2 = {};

    if (snippet.filterMode != 0)
    {
        // The cap, 21600 Hz at 48 kHz, keeps the tangent's argument below a quarter turn, where it
        // would blow up.
        g = std::tan (std::numbers::pi_v<float> * std::min (0.45f * sampleRate, snippet.cutoff) / sampleRate);
        k = 1.2f;
        a1 = 1.0f / ((g + k) * g + 1.0f);
        a2 = g * a1;
        a3 = g * a2;
    }

    if (! stretching)
    {
        // The handle came with ownership, so a job this snippet has no use for is cancelled here.
        if (job >= 0 && farm != nullptr)
            farm->cancelJob (job);
        return;
    }

    jobIndex = job;
    if (jobIndex >= 0)
        return;

    // In real time the worker renders every snippet: one it had no job for stays silent.
    if (farm != nullptr && ! farm->audioThreadMayRender())
        return;
    if (farm != nullptr)
        unit = farm->takeUnitWaiting();
    // Leaving without a unit is allowed: nextSample makes the same check and gives zeros.
    if (unit == nullptr || ! unit->stretcher.isConfigured())
        return;
    unit->start (snippet, [&memory, now] (int channel, std::int64_t position) { return memory.read (channel, position, now); },
                 frames);
    if (farm != nullptr)
        farm->countAudioThreadFrames (unit->seekLength);
}

void SnippetStretcher::nextSample (const MemoryRecorder& memory, std::int64_t i, std::int64_t now, float& left,
                                   float& right)
{
    if (! stretching)
    {
        const auto position = inputPosition (snippet, i);
        left = memory.read (0, position, now);
        right = memory.read (1, position, now);
        return;
    }

    if (jobIndex >= 0 && farm != nullptr)
    {
        // Output that resumes after frames the worker was late for fades in, as a snippet does.
        if (! farm->readJobSample (jobIndex, i, left, right))
            resumeFade = 0;
        else if (resumeFade < resumeFadeLength)
        {
            // At 48 kHz the fade is 144 frames: the first frame back plays at 1/144, the 144th at
            // full level. Another late frame starts it over.
            const float gain = (float) ++resumeFade / (float) resumeFadeLength;
            left *= gain;
            right *= gain;
        }
        return;
    }

    // A snippet begun offline that is still playing when the host goes real time stays silent.
    if (unit == nullptr || ! unit->stretcher.isConfigured() || (farm != nullptr && ! farm->audioThreadMayRender()))
    {
        left = right = 0.0f;
        return;
    }

    // Rendering by itself: frames come strictly in order, so i is not needed here.
    if (blockReadIndex >= blockFill)
    {
        // Runs when the last block is used up, and on the first frame, since start sets both
        // indices to zero.
        unit->renderBlock (blocks[0].data(), blocks[1].data(),
                          [&memory, now] (int channel, std::int64_t position) { return memory.read (channel, position, now); });
        if (farm != nullptr)
            farm->countAudioThreadFrames (StretchUnit::blockFrames);
        blockReadIndex = 0;
        blockFill = StretchUnit::blockFrames;
    }
    left = blocks[0][(size_t) blockReadIndex];
    right = blocks[1][(size_t) blockReadIndex];
    ++blockReadIndex;
}

// State-variable filter; call it once per channel and sample, in order, as each call advances that
// channel's state. Any mode but 1 gives the high-pass, so callers skip it for mode 0.
float SnippetStretcher::shape (int channel, float x)
{
    auto& s1 = ic1[(size_t) (channel != 0 ? 1 : 0)];
    auto& s2 = ic2[(size_t) (channel != 0 ? 1 : 0)];
    const float d = x - s2;
    const float band = a1 * s1 + a2 * d;
    const float low = s2 + a2 * s1 + a3 * d;
    s1 = 2.0f * band - s1;
    s2 = 2.0f * low - s2;
    // The high-pass is what remains of the input once the scaled band and the low part are taken
    // out.
    return snippet.filterMode == 1 ? low : x - k * band - low;
}
} // namespace qnby::dsp
