/*
 * Turns a reply plan into sound, one stereo sample per call. Starting lays the snippets end to end
 * on a timeline counted in output samples, and rendering walks it with two stretchers that take
 * turns, so one snippet's tail can overlap the next one's head. Jobs for stretched snippets are
 * requested ahead; the voice holds each handle until a stretcher takes it over. Prepare comes
 * before start, since it sets the fade lengths and the farm.
 */
#include "plugins/quenbry/engine/ReplyVoice.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qnby::dsp
{
ReplyVoice::ReplyVoice()
{
    for (auto& stretcher : stretchers)
        stretcher = std::make_unique<SnippetStretcher>();
    jobHandles.fill (-1);
}

void ReplyVoice::prepare (double sampleRate, StretchFarm* farmToUse)
{
    farm = farmToUse;
    jobHandles.fill (-1);
    const double rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    crossFadeLength = std::max ((std::int64_t) 1, (std::int64_t) std::llround (0.006 * rate));
    fadeInLength = (float) std::max (1.0, 0.003 * rate);
    fadeOutLimit = (float) std::max (1.0, 0.04 * rate);
    for (auto& stretcher : stretchers)
        stretcher->prepare (rate, farm);
    playing = false;
}

void ReplyVoice::start (const ReplyPlan& newPlan, const MemoryRecorder& memory, std::int64_t now)
{
    plan = newPlan;
    plan.count = std::clamp (plan.count, 0, ReplyPlan::maxSnippets);
    std::int64_t t = 0;
    // Length is the memory span divided by the rate: 48000 positions at rate 2 last 24000 samples.
    // A span that gives no finite length, as with rate 0, counts as zero.
    for (int i = 0; i < plan.count; ++i)
    {
        const auto& s = plan.snippets[(size_t) i];
        snippetStart[(size_t) i] = t;
        const double length = (double) (s.end - s.start) / (double) s.rate;
        snippetLength[(size_t) i] = std::isfinite (length) ? std::max ((std::int64_t) 0, (std::int64_t) std::llround (length)) : 0;
        t += snippetLength[(size_t) i];
    }
    totalLength = t;

    sampleCount = 0;
    currentSnippet = 0;
    // Cancels what the previous reply still held before new jobs are requested; prefetchJobs skips
    // any index whose handle is not -1.
    reset();

    if (plan.count > 0 && totalLength > 0)
    {
        playing = true;
        prefetchJobs (now);
        // The extra cross-fade frames are the tail that sounds under the next snippet's fade-in.
        stretchers[0]->start (plan.snippets[0], jobHandles[0], memory, now, snippetLength[0] + crossFadeLength);
        // The stretcher now owns the job, so reset must not cancel it here as well.
        jobHandles[0] = -1;
    }
    else
    {
        playing = false;
    }
}

void ReplyVoice::prefetchJobs (std::int64_t now)
{
    if (farm == nullptr)
        return;
    for (int i = currentSnippet; i < std::min (plan.count, currentSnippet + 4); ++i)
    {
        const auto& s = plan.snippets[(size_t) i];
        if (jobHandles[(size_t) i] != -1 || ! needsStretching (s))
            continue;
        // Samples left until the snippet begins, zero for one already due.
        const auto lead = std::max ((std::int64_t) 0, snippetStart[(size_t) i] - sampleCount);
        jobHandles[(size_t) i] = farm->requestJob (s, now, lead, snippetLength[(size_t) i] + crossFadeLength, -1);
    }
}

StereoSample ReplyVoice::render (const MemoryRecorder& memory, std::int64_t now)
{
    StereoSample out;
    if (! playing)
        return out;

    // A loop, since a zero-length snippet starts together with its successor and both can fall due
    // in one sample. Advancing first keeps the old snippet, whose handle is already -1, from being
    // requested again.
    while (currentSnippet + 1 < plan.count && sampleCount >= snippetStart[(size_t) (currentSnippet + 1)])
    {
        ++currentSnippet;
        prefetchJobs (now);
        stretchers[(size_t) (currentSnippet & 1)]->start (plan.snippets[(size_t) currentSnippet],
                                                           jobHandles[(size_t) currentSnippet], memory, now,
                                                           snippetLength[(size_t) currentSnippet] + crossFadeLength);
        jobHandles[(size_t) currentSnippet] = -1;
    }

    // At most two snippets sound at once, on stretchers of opposite parity. With a 288-sample
    // cross-fade, a 1000-sample snippet runs to age 1287, but only to 999 if it is the last.
    for (int i = std::max (0, currentSnippet - 1); i <= currentSnippet; ++i)
    {
        const auto age = sampleCount - snippetStart[(size_t) i];
        const bool last = i == plan.count - 1;
        if (age < 0 || age >= snippetLength[(size_t) i] + (last ? 0 : crossFadeLength))
            continue;
        auto& stretcher = *stretchers[(size_t) (i & 1)];
        float left = 0.0f, right = 0.0f;
        stretcher.nextSample (memory, age, now, left, right);
        if (plan.snippets[(size_t) i].filterMode != 0)
        {
            left = stretcher.shape (0, left);
            right = stretcher.shape (1, right);
        }
        const float gain = snippetGain (i, age);
        out.left += gain * left;
        out.right += gain * right;
    }

    // Frees the finished tail's job or borrowed stretcher early. Repeating this on later samples
    // does nothing, as releaseJob clears what it gives back.
    if (currentSnippet > 0)
    {
        const int previous = currentSnippet - 1;
        if (sampleCount - snippetStart[(size_t) previous] >= snippetLength[(size_t) previous] + crossFadeLength)
            stretchers[(size_t) (previous & 1)]->releaseJob();
    }

    if (++sampleCount >= totalLength)
    {
        playing = false;
        reset();
    }
    return out;
}

// Fade-in sine and fade-out cosine use the same angle, so their squares add up to one. With a
// cross-fade of 3, the second overlapping sample is at 2/4 of a quarter turn, and both gains are
// about 0.707.
float ReplyVoice::snippetGain (int i, std::int64_t age) const
{
    const auto length = snippetLength[(size_t) i];
    const auto x = (double) crossFadeLength;
    double gain;
    if (i == 0)
        gain = std::min (1.0, (double) (age + 1) / fadeInLength);
    else
        gain = age < crossFadeLength ? std::sin ((double) (age + 1) * std::numbers::pi / 2.0 / (x + 1.0)) : 1.0;

    // Rises from 0.1 to 1 along a curve, about 0.40 halfway, and holds at 1 through the tail.
    if (plan.snippets[(size_t) i].swell)
        gain *= 0.1 + 0.9 * std::pow ((double) std::min (age, length) / (double) std::max ((std::int64_t) 1, length), 1.6);

    if (i == plan.count - 1)
    {
        // The fade takes at most half the snippet, so a short one still gets time to rise.
        const auto fade = std::min ((double) std::max ((std::int64_t) 1, length / 2), (double) fadeOutLimit);
        gain = std::min (gain, (double) (length - age) / fade);
    }
    else if (age >= length)
    {
        gain *= std::cos ((double) (age - length + 1) * std::numbers::pi / 2.0 / (x + 1.0));
    }
    return (float) std::clamp (gain, 0.0, 1.0);
}

// Leaves the playing flag, counters and plan alone; callers set those themselves.
void ReplyVoice::reset()
{
    for (auto& stretcher : stretchers)
        stretcher->releaseJob();
    if (farm != nullptr)
        for (auto& handle : jobHandles)
            if (handle >= 0)
                farm->cancelJob (handle);
    jobHandles.fill (-1);
}

void ReplyVoice::stop()
{
    playing = false;
    reset();
}

// Maps elapsed output back to a memory position. For 1000 to 2000 at rate 2, 100 samples in, the
// offset is 200: position 1200 forwards, 1799 reversed.
std::int64_t ReplyVoice::currentPosition() const
{
    if (plan.count <= 0)
        return 0;
    const auto& s = plan.snippets[(size_t) currentSnippet];
    const auto elapsed = std::clamp (sampleCount - snippetStart[(size_t) currentSnippet], (std::int64_t) 0,
                                     std::max ((std::int64_t) 0, snippetLength[(size_t) currentSnippet] - 1));
    const auto offset = std::min ((std::int64_t) std::llround ((double) s.rate * (double) elapsed), (s.end - s.start) - 1);
    return s.reversed ? s.end - offset - 1 : s.start + offset;
}
} // namespace qnby::dsp
