/*
 * Renders several decks chunk by chunk, with up to four channels in each vector. In a chunk,
 * processHere gives the decks their lanes, stepSources advances flutter and drift, modulateChunk
 * takes those values, renderLanes works from each machine's scratch, and emitChunk passes the
 * result to the outputs. Channel state is loaded into vectors for a chunk and stored back after
 * it, so a channel is not tied to one lane. The working arrays are members, so one object must not
 * run on two threads at once.
 */
#include "shared/tape/TapeLanes.h"
#include "shared/platform/WideInstructions.h"

#include "shared/tape/TapeRandom.h"
#include "shared/tape/TapeVectors.h"

#include <algorithm>
#include <cstring>
#include <xmmintrin.h>

namespace
{
using tape_math::Float4;
using tape_math::Int4;
using tape_math::Bits4;
using tape_vectors::Biquad4;
using tape_vectors::laneBits;
using tape_vectors::Lines4;
using tape_vectors::select;

// TapeSaturator::convolve on four lanes; now[k] is the value k samples back, the newest passed apart.
[[gnu::always_inline]] inline Float4 convolve4 (const std::array<float, TapeSaturator::numTaps>& c, const Float4* now, Float4 newest) noexcept
{
    // The caller stores the newest value only after this sum, so slot 0 still holds an old one and
    // k = 0 has to take newest instead.
    return tape_vectors::halfBandSum (c, [&] (int k) { return k == 0 ? newest : now[k]; });
}
} // namespace

#if defined(TOLVANE_WIDE_COPY)
// The way into the wide copy, whose symbols the build renames apart from the portable ones.
extern "C" void tapeWideProcess (TapeLanes& lanes, const TapeDeckCall* decks, std::size_t count, int numSamples)
{
    lanes.processHere ({ decks, count }, numSamples);
}
#elif defined(TOLVANE_WIDE_TWIN)
// C linkage carries no parameter types, so a change to this signature must be made at the
// definition too: the linker would not notice a mismatch.
extern "C" void tolvane_tape_wide_tapeWideProcess (TapeLanes& lanes, const TapeDeckCall* decks, std::size_t count, int numSamples);
#endif

bool TapeLanes::wideCopyAvailable()
{
    return tolvane::platform::wideCopyRuns (TOLVANE_WIDE_TWIN_LINKED);
}

void TapeLanes::process (std::span<const TapeDeckCall> decks, int numSamples)
{
#if defined(TOLVANE_WIDE_TWIN)
    // Goes by the flag alone, so whoever turns it on must have asked wideCopyAvailable first.
    if (wideInstructions)
        return tolvane_tape_wide_tapeWideProcess (*this, decks.data(), decks.size(), numSamples);
#endif
    processHere (decks, numSamples);
}

void TapeLanes::processHere (std::span<const TapeDeckCall> decks, int numSamples)
{
    for (const auto& d : decks)
        d.machine->beginBlock();

    std::array<Lane, maxChannels> lanes;
    std::array<int, 16> firstLane {}; // each deck's first lane, or -1 when it runs by itself
    // Decks past the sixteenth have no entry in firstLane and run by themselves, as do those that
    // find no free lane.
    const size_t numDecks = std::min (decks.size(), firstLane.size());
    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int n = std::min (chunkSize, numSamples - start);
        int count = 0;
        for (size_t k = 0; k < decks.size(); ++k)
        {
            const auto& d = decks[k];
            const bool stereo = d.in1 != nullptr && d.out1 != nullptr;
            auto& m = *d.machine;
            // A deck is never split between the lanes and its own run. With seven of the eight
            // lanes taken, a stereo deck is turned away, but a mono deck after it still gets the
            // last lane.
            if (k >= numDecks || count + (stereo ? 2 : 1) > maxChannels)
            {
                if (k < numDecks)
                    firstLane[k] = -1;
                continue;
            }
            firstLane[k] = count;
            // Results go to the machine's own scratch, not to the deck's outputs, so nothing is
            // added to those until the whole chunk has been rendered.
            lanes[(size_t) count++] = { &m, &m.channels[0], d.in0 + start, m.scratch.delay0.data(), m.scratch.out0.data() };
            if (stereo)
                lanes[(size_t) count++] = { &m, &m.channels[1], d.in1 + start, m.scratch.delay1.data(), m.scratch.out1.data() };
        }

        // Must come before modulateChunk, which is handed these values. With five channels the
        // second pass has one real lane and fills columns 4 to 7, of which only column 4 is used.
        for (int first = 0; first < count; first += numLanes)
            stepSources (lanes.data() + first, std::min (numLanes, count - first), n, first);

        for (size_t k = 0; k < decks.size(); ++k)
        {
            const auto& d = decks[k];
            const bool stereo = d.in1 != nullptr && d.out1 != nullptr;
            auto& m = *d.machine;
            const int lane = k < numDecks ? firstLane[k] : -1;
            if (lane < 0)
            {
                // More channels than one run takes: this deck runs by itself.
                m.modulateChunk (n, start == 0, stereo, nullptr);
                m.renderChunk (d.in0 + start, stereo ? d.in1 + start : nullptr, n);
                continue;
            }
            TapeMachine::SourceValues values;
            // Each pointer starts at the deck's column in row 0, and the stride of one row leads
            // to the next sample: sample 3 of lane 2 lies 3 * 8 + 2 = 26 floats from the start of
            // the array. For a mono deck the second pair is not its own, which the stereo argument
            // tells.
            values.flutter0 = flutters[0].data() + lane;
            values.drift0 = drifts[0].data() + lane;
            values.flutter1 = flutters[0].data() + lane + 1;
            values.drift1 = drifts[0].data() + lane + 1;
            values.stride = maxChannels;
            m.modulateChunk (n, start == 0, stereo, &values);
        }

        for (int first = 0; first < count; first += numLanes)
        {
            const int k = std::min (numLanes, count - first);
            bool steady = true;
            // One deck with moving mixes puts its whole group on the per-sample path, since the
            // steady one reads only the first value of each mix.
            for (int l = 0; l < k; ++l)
                steady = steady && lanes[(size_t) (first + l)].machine->steadyChunk;
            if (steady)
                renderLanes<true> (lanes.data() + first, k, n);
            else
                renderLanes<false> (lanes.data() + first, k, n);
        }

        // A separate pass in the order of decks, because rounding makes a float sum depend on the
        // order of its terms. Decks that ran by themselves are emitted here too, in their own
        // place.
        for (const auto& d : decks)
        {
            const bool stereo = d.in1 != nullptr && d.out1 != nullptr;
            const bool monoToStereo = ! stereo && d.in1 == nullptr && d.out1 != nullptr;
            d.machine->emitChunk (d.out0 + start, d.out1 != nullptr ? d.out1 + start : nullptr, n, stereo, monoToStereo);
        }
    }

    for (const auto& d : decks)
        d.machine->endBlock (numSamples);
}

void TapeLanes::stepSources (const Lane* lanes, int count, int n, int first)
{
    // Spare lanes repeat lane 0, so the vectors are filled with valid state. This needs a count of
    // at least 1.
    const auto laneOf = [&] (int l) -> const Lane& { return lanes[l < count ? l : 0]; };

    // WowFlutterLfo::next and TapeChannel::stepDrift on each lane, the state in vectors while
    // the chunk runs.
    Bits4 state;
    Float4 phaseA, phaseB, noise1, noise2, gain, noiseCoeff, gainCoeff, stepA, stepB;
    Float4 from, to;
    Int4 position, length;
    for (int l = 0; l < 4; ++l)
    {
        const TapeChannel& c = *laneOf (l).channel;
        const WowFlutterLfo& w = c.wowFlutter;
        state[l] = w.state;
        phaseA[l] = w.phaseA;
        phaseB[l] = w.phaseB;
        noise1[l] = w.noise1;
        noise2[l] = w.noise2;
        gain[l] = w.gain;
        noiseCoeff[l] = w.noiseCoeff;
        gainCoeff[l] = w.gainCoeff;
        stepA[l] = w.stepA;
        stepB[l] = w.stepB;
        from[l] = c.driftFrom;
        to[l] = c.driftTo;
        position[l] = c.driftPosition;
        length[l] = c.driftLength;
    }

    for (int i = 0; i < n; ++i)
    {
        phaseA += stepA;
        // One subtraction is enough while a step is at most 1: 0.98 + 0.05 wraps to 0.03.
        phaseA = phaseA >= 1.0f ? phaseA - 1.0f : phaseA;
        phaseB += stepB;
        phaseB = phaseB >= 1.0f ? phaseB - 1.0f : phaseB;
        // Two draws per sample come from one stream, the noise first and the gain second. Swapping
        // them, or skipping one, would change every later value.
        state = tape_random::step (state);
        const Float4 noise = tape_random::valueOf (state) * 3.0f;
        noise1 += (noise - noise1) * noiseCoeff;
        // Follows noise1 as just updated, so the noise passes two smoothing stages within the same
        // sample.
        noise2 += (noise1 - noise2) * noiseCoeff;
        state = tape_random::step (state);
        const Float4 g = tape_random::valueOf (state) * 0.25f + 0.75f;
        gain += (g - gain) * gainCoeff;
        const Float4 v = WowFlutterLfo::valueFrom (phaseA, phaseB, noise2, gain);
        std::memcpy (flutters[(size_t) i].data() + first, &v, sizeof v);

        if (laneBits (position >= length) != 0)
        {
            // A new glide starts on some lane: drawn by the channel itself, one lane at a time.
            for (int l = 0; l < count; ++l)
            {
                if (position[l] < length[l])
                    continue;
                TapeChannel& c = *lanes[l].channel;
                // The channel's own position is stale since the chunk began. Without this store
                // startDriftSegmentIfDue would see an unfinished glide and draw nothing.
                c.driftPosition = position[l];
                c.startDriftSegmentIfDue (lanes[l].machine->sampleRate);
                from[l] = c.driftFrom;
                to[l] = c.driftTo;
                position[l] = c.driftPosition;
                length[l] = c.driftLength;
            }
            // Spare lanes finish their glide together with lane 0 and must take over its new one.
            // Otherwise their positions would stay past the length and this branch would be
            // entered on every later sample.
            for (int l = count; l < 4; ++l)
            {
                from[l] = from[0];
                to[l] = to[0];
                position[l] = position[0];
                length[l] = length[0];
            }
        }
        // Read before the position moves on, so a new glide begins exactly at from: position 0
        // gives the sine argument 0.25, a sine of 1 and a way of 0. Halfway the argument is 0.5,
        // the sine 0 and the way one half.
        const Float4 d = TapeChannel::glide (from, to, __builtin_convertvector (position, Float4),
                                             __builtin_convertvector (length, Float4));
        position += 1;
        std::memcpy (drifts[(size_t) i].data() + first, &d, sizeof d);
    }

    // Only what changes per sample is stored. The ends and length of a glide, and the random state
    // behind them, were already updated in the channel when the glide began.
    for (int l = 0; l < count; ++l)
    {
        TapeChannel& c = *lanes[l].channel;
        WowFlutterLfo& w = c.wowFlutter;
        w.state = state[l];
        w.phaseA = phaseA[l];
        w.phaseB = phaseB[l];
        w.noise1 = noise1[l];
        w.noise2 = noise2[l];
        w.gain = gain[l];
        c.driftPosition = position[l];
    }
}

template <bool steadyMixes>
void TapeLanes::renderLanes (const Lane* lanes, int count, int n)
{
    // Lanes past the last channel repeat the first one's values; their results are dropped and
    // nothing of theirs is stored.
    const auto laneOf = [&] (int l) -> const Lane& { return lanes[l < count ? l : 0]; };

    // Decks whose mixes and gain held still through the chunk give them as one value each.
    Float4 lowMix, highMix, driveMix, gain;
    bool anyDrive = false;
    for (int l = 0; l < 4; ++l)
    {
        const Lane& lane = laneOf (l);
        const auto& values = lane.machine->scratch;
        for (int i = 0; i < n; ++i)
            delays[(size_t) i][l] = lane.delay[i];
        if constexpr (steadyMixes)
        {
            lowMix[l] = values.lowMix[0];
            highMix[l] = values.highMix[0];
            driveMix[l] = values.driveMix[0];
            gain[l] = values.gain[0];
            // Written as a negated less-than so that a NaN counts as driven, just as in the vector
            // test that picks the active lanes below.
            anyDrive = anyDrive || ! (values.driveMix[0] < 1.0e-4f);
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                lowMixes[(size_t) i][l] = values.lowMix[(size_t) i];
                highMixes[(size_t) i][l] = values.highMix[(size_t) i];
                driveMixes[(size_t) i][l] = values.driveMix[(size_t) i];
                gains[(size_t) i][l] = values.gain[(size_t) i];
                anyDrive = anyDrive || ! (values.driveMix[(size_t) i] < 1.0e-4f);
            }
        }
    }
    const auto lowMixAt = [&] (int i) { if constexpr (steadyMixes) return lowMix; else return lowMixes[(size_t) i]; };
    const auto highMixAt = [&] (int i) { if constexpr (steadyMixes) return highMix; else return highMixes[(size_t) i]; };
    const auto driveMixAt = [&] (int i) { if constexpr (steadyMixes) return driveMix; else return driveMixes[(size_t) i]; };
    const auto gainAt = [&] (int i) { if constexpr (steadyMixes) return gain; else return gains[(size_t) i]; };

    Biquad4 lowCut, highCut, driveLowPass, driveBell;
    lowCut.load ([&] (int l) -> const Biquad& { return laneOf (l).channel->lowCut; });
    highCut.load ([&] (int l) -> const Biquad& { return laneOf (l).channel->highCut; });

    Lines4 lines;
    const float* inputs[4];
    for (int l = 0; l < 4; ++l)
    {
        TapeChannel& channel = *laneOf (l).channel;
        lines.line[l] = channel.delayBuffer.data();
        lines.writeIndex[l] = channel.writeIndex;
        lines.mask[l] = channel.mask;
        // The same limit as in TapeChannel::readHermite. A line of 1024 samples has mask 1023 and
        // a longest delay of 1019, so the oldest point read is 1021 back and does not wrap round
        // to new samples.
        lines.longest[l] = static_cast<float> (channel.mask - 4);
        inputs[l] = laneOf (l).input;
    }

    const float offset = (float) TapeMachine::readOffsetSamples;

    if (! anyDrive)
    {
        for (int i = 0; i < n; ++i)
        {
            // Written before the read, so a delay of 0 would give the sample that has just
            // arrived. count tells how many of the lanes are real.
            lines.write (inputs, i, count);

            const Float4 e = lines.readHermite (delays[(size_t) i] + offset);
            // A mix of 0 leaves e as it is and 1 gives the filtered value. The filter runs at a
            // mix of 0 as well, so its state has followed the signal when the mix rises again.
            const Float4 g = e + (lowCut.process (e) - e) * lowMixAt (i);
            outputs[(size_t) i] = (g + (highCut.process (g) - g) * highMixAt (i)) * gainAt (i);
        }
        // The shaper's history in the channel is now out of date. Clearing the flag makes the next
        // driven chunk start it from silence.
        for (int l = 0; l < count; ++l)
            lanes[l].channel->driveActive = false;
    }
    else
    {
        driveLowPass.load ([&] (int l) -> const Biquad& { return laneOf (l).channel->driveLowPass; });
        driveBell.load ([&] (int l) -> const Biquad& { return laneOf (l).channel->driveBell; });

        Float4 driveGain, driveBias, driveOffset, driveNorm;
        int activeBits = 0;
        for (int l = 0; l < 4; ++l)
        {
            const Lane& lane = laneOf (l);
            driveGain[l] = lane.machine->driveGain;
            driveBias[l] = lane.machine->driveBias;
            driveOffset[l] = lane.machine->driveOffset;
            driveNorm[l] = lane.machine->driveNorm;
            // Carries over which lanes were driven at the end of the last chunk, so a stage that
            // keeps running is not reset at the chunk's edge.
            if (lane.channel->driveActive)
                activeBits |= 1 << l;

            // Each history read from its own position onwards, so slot k holds the value k back.
            const TapeSaturator& s = lane.channel->saturator;
            for (int k = 0; k < historySize; ++k)
            {
                // Channels arrive with different positions, but the lanes can share only one. With
                // s.position = 5, slot 0 takes s.input[5] and slot 1 s.input[6], wrapping by the
                // mask, which needs historySize to be a power of two. The two convolved histories
                // are stored twice, historySize apart, so a sum can read on from any position
                // without wrapping. shapedWhole is read at a single masked slot and needs no
                // second half.
                const auto from = (size_t) ((s.position + k) & (historySize - 1));
                input[(size_t) k][l] = input[(size_t) (k + historySize)][l] = s.input[from];
                shapedHalf[(size_t) k][l] = shapedHalf[(size_t) (k + historySize)][l] = s.shapedHalf[from];
                shapedWhole[(size_t) k][l] = s.shapedWhole[from];
            }
        }
        // One set of coefficients serves all lanes, so the channels' saturators must hold equal
        // ones.
        const auto& coefficients = lanes[0].channel->saturator.coefficients;
        int position = 0;

        for (int i = 0; i < n; ++i)
        {
            lines.write (inputs, i, count);

            const Float4 delay = delays[(size_t) i];
            const Float4 drive = driveMixAt (i);
            const Int4 active = ~(drive < 1.0e-4f);
            const int bits = laneBits (active);
            // With activeBits 0001 and bits 0011, starting is 0010: lane 1 is cleared and lane 0
            // keeps its history.
            if (const int starting = bits & ~activeBits; starting != 0)
            {
                // A lane whose drive stage switches on starts from a silent shaper and filters.
                for (int l = 0; l < 4; ++l)
                {
                    if ((starting & (1 << l)) == 0)
                        continue;
                    for (auto& v : input)
                        v[l] = 0.0f;
                    for (auto& v : shapedHalf)
                        v[l] = 0.0f;
                    for (auto& v : shapedWhole)
                        v[l] = 0.0f;
                    driveLowPass.z1[l] = driveLowPass.z2[l] = 0.0f;
                    driveBell.z1[l] = driveBell.z2[l] = 0.0f;
                }
            }
            // Lanes that fall below the threshold lose their bit here, so they are cleared again
            // when their drive returns.
            activeBits = bits;

            const Float4 dry = lines.readHermite (delay + offset);

            // TapeSaturator::processSample on each lane.
            const Float4 x = lines.readHermite (delay);
            // Steps downwards, so the value k samples back is at position + k; from 0 it wraps to
            // historySize - 1.
            position = (position - 1) & (historySize - 1);
            const Float4 h = 2.0f * convolve4 (coefficients, input.data() + position, x);
            // The input 11 samples back. Shaped, it is stored below and read again 12 samples
            // later, so this path lags its input by 23 samples.
            const Float4 a = input[(size_t) (position + 11)];
            input[(size_t) position] = input[(size_t) (position + historySize)] = x;
            const Float4 shapedH = tape_math::tanh (h * driveGain + driveBias);
            const Float4 shapedA = tape_math::tanh (a * driveGain + driveBias);
            const Float4 half = (shapedH - driveOffset) * driveNorm;
            shapedWhole[(size_t) position] = (shapedA - driveOffset) * driveNorm;
            // shapedWhole has to be stored before this line, but half is passed apart and stored
            // after the sum.
            const Float4 wet = convolve4 (coefficients, shapedHalf.data() + position, half)
                               + 0.5f * shapedWhole[(size_t) ((position + 12) & (historySize - 1))];
            shapedHalf[(size_t) position] = shapedHalf[(size_t) (position + historySize)] = half;

            Float4 e = driveBell.process (dry + driveLowPass.process (wet - dry));
            // Near full drive e is taken as it is, because dry + (e - dry) may round to a slightly
            // different value.
            e = select (drive > 0.9999f, e, dry + (e - dry) * drive);
            // An undriven lane gets the dry read, the same signal as in the branch without drive,
            // so its samples do not depend on whether a neighbour is driven.
            e = select (active, e, dry);

            const Float4 g = e + (lowCut.process (e) - e) * lowMixAt (i);
            outputs[(size_t) i] = (g + (highCut.process (g) - g) * highMixAt (i)) * gainAt (i);
        }

        for (int l = 0; l < count; ++l)
        {
            TapeChannel& channel = *lanes[l].channel;
            channel.driveActive = (activeBits & (1 << l)) != 0;
            driveLowPass.storeState (channel.driveLowPass, l);
            driveBell.storeState (channel.driveBell, l);
            TapeSaturator& s = channel.saturator;
            // Both halves go back, together with the position they were rebased to. The channel's
            // old position no longer fits its history, so storing one without the other would
            // scramble the sample order. Undriven lanes are stored too, which does no harm as
            // their cleared driveActive resets them before the next use.
            for (int k = 0; k < 2 * historySize; ++k)
            {
                s.input[(size_t) k] = input[(size_t) k][l];
                s.shapedHalf[(size_t) k] = shapedHalf[(size_t) k][l];
            }
            for (int k = 0; k < historySize; ++k)
                s.shapedWhole[(size_t) k] = shapedWhole[(size_t) k][l];
            s.position = position;
        }
    }

    // Common to both branches, as the delay lines and cut filters run with or without drive. The
    // loop stops at count: a spare lane has no channel of its own to store to.
    for (int l = 0; l < count; ++l)
    {
        lanes[l].channel->writeIndex = lines.writeIndex[l];
        lowCut.storeState (lanes[l].channel->lowCut, l);
        highCut.storeState (lanes[l].channel->highCut, l);
        float* out = lanes[l].output;
        for (int i = 0; i < n; ++i)
            out[i] = outputs[(size_t) i][l];
    }
}
