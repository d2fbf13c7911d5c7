#include "plugins/quenbry/engine/StretchAdapter.h"
#include "plugins/quenbry/engine/ZeroedBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <rubberband/RubberBandStretcher.h>

namespace qnby::dsp
{
namespace
{
constexpr int scratchFrames = 2048;

// Silence to feed, read-only and shared by every stretcher.
const std::array<float, StretchAdapter::maxChunk> silence {};
} // namespace

StretchAdapter::StretchAdapter() = default;

StretchAdapter::Latencies StretchAdapter::latenciesFor (int blockSamples, int intervalSamples)
{
    // Measured against the library's real-time engine over rates 0.5..2 and shifts of +-12
    // semitones at 22.05..192 kHz: with these the output never runs dry.
    return { std::max (1, blockSamples - intervalSamples), std::max (1, blockSamples + intervalSamples) };
}
StretchAdapter::~StretchAdapter() = default;

void StretchAdapter::configure (int channels, int blockSamples, int intervalSamples, float sampleRate)
{
    using Stretcher = RubberBand::RubberBandStretcher;
    const auto rate = (size_t) std::clamp (std::lround (sampleRate > 0.0f ? sampleRate : 48000.0f), 8000L, 192000L);
    const int newChannelCount = std::clamp (channels, 1, 2);
    // Building the library's stretcher is most of the set-up time; one for the same rate and
    // channels is kept, since restart() returns it to the state of a fresh one.
    if (library == nullptr || libraryRate != rate || channelCount != newChannelCount)
    {
        channelCount = newChannelCount;
        libraryRate = rate;
        library = std::make_unique<Stretcher> (rate, (size_t) channelCount,
                                               Stretcher::OptionProcessRealTime | Stretcher::OptionEngineFiner
                                                   | Stretcher::OptionThreadingNever);
        library->setMaxProcessSize ((size_t) maxChunk);
    }

    const auto latencies = latenciesFor (blockSamples, intervalSamples);
    outputFrames = latencies.output;
    inputFrames = latencies.input;

    // The output buffer holds most right after a seek: the start pad and the seek's input come out
    // at the slowest speed a snippet plays (half), less what the library keeps back; later blocks
    // take out what they put in. That figure plus one retrieval is about twice the most it was
    // seen to hold over rates 0.5..2 and shifts of +-12 semitones at 22.05..192 kHz.
    const int startPad = (int) library->getPreferredStartPad();
    fifoFrames = 2 * (startPad + inputFrames) + outputFrames + scratchFrames;
    for (auto& channel : fifo)
        assignZeroed (channel, (size_t) fifoFrames);
    for (auto& channel : scratch)
        assignZeroed (channel, (size_t) scratchFrames);
    flushFrames = 2 * startPad;
    restart();
}

void StretchAdapter::restart()
{
    if (library == nullptr)
        return;
    // The library's reset leaves analysis history behind that changes the next render. Running
    // a window's worth of silence through it and resetting again returns it to the state of a
    // fresh instance, without allocating.
    library->reset();
    currentRate = 1.0;
    pitchScale = 1.0;
    library->setTimeRatio (1.0);
    library->setPitchScale (1.0);
    toDiscard = std::numeric_limits<std::int64_t>::max() / 2;
    feedSilence (flushFrames);
    library->reset();
    toDiscard = owed = shortfall = lost = 0;
    fifoStart = fifoEnd = 0;
}

void StretchAdapter::setTransposeSemitones (float semitones, float)
{
    pitchScale = std::isfinite (semitones) ? std::pow (2.0, (double) semitones / 12.0) : 1.0;
    if (library != nullptr)
        library->setPitchScale (pitchScale);
}

void StretchAdapter::setRate (double rate)
{
    if (! (rate > 0.0) || ! std::isfinite (rate))
        rate = 1.0;
    currentRate = std::clamp (rate, 0.05, 20.0);
    library->setTimeRatio (1.0 / currentRate);
}

void StretchAdapter::outputSeek (const float* const* inputs, int seekFrames)
{
    if (library == nullptr)
        return;
    beginSeek (seekFrames);
    feed (inputs, seekFrames, 0);
}

void StretchAdapter::beginSeek (int seekFrames)
{
    if (library == nullptr)
        return;
    setRate ((double) (seekFrames - inputFrames) / (double) outputFrames);
    library->setPitchScale (pitchScale);
    fifoStart = fifoEnd = 0;
    owed = 0;
    toDiscard = (std::int64_t) library->getStartDelay();
    feedSilence ((int) library->getPreferredStartPad());
}

void StretchAdapter::process (const float* const* inputs, int n, float* const* outputs, int outputCount)
{
    beginProcess (n, outputCount);
    feedInput (inputs, n);
    deliver (outputs, outputCount);
}

void StretchAdapter::beginProcess (int n, int outputCount)
{
    if (library == nullptr)
        return;
    // Follow a clear change of speed; the caller's rounding jitter around one rate is left to
    // the output buffer, which keeps the library's ratio steady.
    if (n > 0 && outputCount > 0)
    {
        const double fed = (double) n / (double) outputCount;
        if (std::abs (fed - currentRate) > 0.05 * currentRate)
            setRate (fed);
    }
}

void StretchAdapter::deliver (float* const* outputs, int outputCount)
{
    if (library == nullptr)
    {
        for (int c = 0; c < channelCount; ++c)
            std::fill (outputs[c], outputs[c] + outputCount, 0.0f);
        return;
    }

    const int ready = std::min (outputCount, fifoEnd - fifoStart);
    for (int c = 0; c < channelCount; ++c)
    {
        std::memcpy (outputs[c], fifo[(size_t) c].data() + fifoStart, sizeof (float) * (size_t) ready);
        std::fill (outputs[c] + ready, outputs[c] + outputCount, 0.0f);
    }
    fifoStart += ready;
    if (ready < outputCount)
    {
        // Keep later output aligned: the frames that came too late are dropped when they arrive.
        owed += outputCount - ready;
        shortfall += outputCount - ready;
    }
}

void StretchAdapter::feed (const float* const* inputs, int n, int offset)
{
    while (n > 0)
    {
        const int chunk = std::min (n, maxChunk);
        const float* chunkPointers[2] = { inputs[0] + offset, inputs[channelCount > 1 ? 1 : 0] + offset };
        library->process (chunkPointers, (size_t) chunk, false);
        collect();
        n -= chunk;
        offset += chunk;
    }
}

void StretchAdapter::feedSilence (int n)
{
    const float* zeros[2] = { silence.data(), silence.data() };
    while (n > 0)
    {
        const int chunk = std::min (n, maxChunk);
        library->process (zeros, (size_t) chunk, false);
        collect();
        n -= chunk;
    }
}

void StretchAdapter::collect()
{
    float* scratchPointers[2] = { scratch[0].data(), scratch[1].data() };
    for (int available = library->available(); available > 0; available = library->available())
    {
        const int got = (int) library->retrieve (scratchPointers, (size_t) std::min (available, scratchFrames));
        if (got <= 0)
            break;
        int from = 0;
        const auto skip = (int) std::min<std::int64_t> (toDiscard + owed, got);
        const auto fromDiscard = (int) std::min<std::int64_t> (toDiscard, skip);
        toDiscard -= fromDiscard;
        owed -= skip - fromDiscard;
        from = skip;
        const int count = got - from;
        if (count <= 0)
            continue;

        if (fifoEnd + count > fifoFrames)
        {
            const int held = fifoEnd - fifoStart;
            for (auto& channel : fifo)
                std::memmove (channel.data(), channel.data() + fifoStart, sizeof (float) * (size_t) held);
            fifoStart = 0;
            fifoEnd = held;
        }
        const int room = std::min (count, fifoFrames - fifoEnd);
        lost += count - room;
        for (int c = 0; c < 2; ++c)
            std::memcpy (fifo[(size_t) c].data() + fifoEnd, scratch[(size_t) (channelCount > 1 ? c : 0)].data() + from,
                         sizeof (float) * (size_t) room);
        fifoEnd += room;
    }
}
} // namespace qnby::dsp
