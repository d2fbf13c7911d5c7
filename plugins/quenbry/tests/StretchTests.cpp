/*
 * Feeds known signals through the stretching engine and judges the audio that comes back by its
 * measured frequency, the place of its peak or exact equality with a reference. Input is written
 * into a MemoryRecorder, and the units read it back through a callback or through the recorder
 * itself. Every unit or stretcher is prepared with a sample rate, started on a snippet and only
 * then asked for output, and that order has to be kept. Several tests share one recording of a
 * sine, so none of them may write to it once it is filled.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "plugins/quenbry/engine/SnippetStretcher.h"
#include "plugins/quenbry/tests/QuenbryTestSignals.h"

using namespace qnby::dsp;

namespace
{
using qnby::testing::rate;
using qnby::testing::snippetOf;

struct Rendered
{
    std::vector<float> left, right;
};

// Renders a snippet through a unit with reads straight from memory.
Rendered renderUnit (StretchUnit& unit, const MemoryRecorder& memory, const SnippetSpec& snippet, int frames)
{
    // The write position is taken once, so every read of this render is judged against the same
    // state of the recording.
    const auto now = memory.writePosition.load();
    auto read = [&] (int channel, std::int64_t position) { return memory.read (channel, position, now); };
    unit.start (snippet, read);
    Rendered out;
    // The whole array is appended after each call, so its length has to equal what renderBlock
    // writes, which the other tests call StretchUnit::blockFrames.
    std::array<float, 256> l {}, r {};
    // Output comes in whole blocks, so the loop may overshoot: 11025 frames take 44 blocks of 256,
    // which is 11264, and the resize below trims the excess.
    while ((int) out.left.size() < frames)
    {
        unit.renderBlock (l.data(), r.data(), read);
        out.left.insert (out.left.end(), l.begin(), l.end());
        out.right.insert (out.right.end(), r.begin(), r.end());
    }
    out.left.resize ((size_t) frames);
    out.right.resize ((size_t) frames);
    return out;
}

// Counts whole periods between the first and the last rising zero crossing in the range. Eleven
// crossings spaced 100 samples apart make 10 periods over 1000 samples, which at 48000 Hz is 10 *
// 48000 / 1000 = 480 Hz. The result is scaled by the test rate, so it holds only for audio
// rendered at that rate.
double dominantFrequency (const std::vector<float>& x, size_t from, size_t to)
{
    // Interpolated rising zero crossings.
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            // Places the crossing between the two samples on a straight line: -0.25 followed by
            // 0.75 crosses a quarter of the way along. The divisor can't be zero, as the left
            // sample is below zero and the right one is not.
            const double t = (double) (i - 1) + (double) (-x[i - 1]) / (double) (x[i] - x[i - 1]);
            // The first crossing only opens the span. Counting it as well would make the result
            // one period too high.
            if (first < 0.0)
                first = t;
            else
                ++crossings;
            last = t;
        }
    }
    // With no crossing or just one there is no span to divide by, so silence gives 0 Hz and fails
    // a frequency check.
    return crossings > 0 ? crossings * rate / (last - first) : 0.0;
}

// Fills the recording on the first call and hands out the same object afterwards. It holds 6 *
// 48000 = 288000 samples of a 440 Hz sine, the same in both channels, so snippets have to end
// below that position to read the tone; the furthest one here ends at 240000.
MemoryRecorder& sineMemory()
{
    static MemoryRecorder memory;
    static bool filled = false;
    if (! filled)
    {
        memory.prepare (rate);
        memory.setLength (30.0);
        for (int i = 0; i < 6 * 48000; ++i)
        {
            const float x = qnby::testing::sine (i, 0.5, 440.0);
            memory.write (x, x);
        }
        filled = true;
    }
    return memory;
}
} // namespace

// The expected pitch is 440 * 2^(semitones / 12), so 7 semitones give 659.26 Hz, and the speed
// must not enter into it. The 2 % tolerance is well below a semitone, which is about 6 %, so a
// shift that is off by one step fails.
TEST (StretchAdapter, PitchesASineAndKeepsPitchAcrossSpeeds)
{
    struct Case
    {
        float pitch, speed;
        double hz;
    };
    // One unit runs through all the cases, so start also has to clear what the case before left
    // behind.
    StretchUnit unit;
    unit.prepare (rate);
    for (auto c : { Case { 12.0f, 1.0f, 880.0 }, Case { -12.0f, 1.0f, 220.0 }, Case { 7.0f, 1.0f, 659.26 },
                    Case { 0.0f, 0.5f, 440.0 }, Case { 0.0f, 2.0f, 440.0 }, Case { 12.0f, 2.0f, 880.0 } })
    {
        // At speed 2 the 38400 frames use up 76800 of the snippet's 96000 samples, which leaves
        // 19200 for what the seek reads ahead.
        const auto out = renderUnit (unit, sineMemory(), snippetOf (48000, 3 * 48000, c.pitch, c.speed), 38400);
        // Leaves out the first and the last 4800 frames, so the onset of the render does not
        // disturb the count.
        const double hz = dominantFrequency (out.left, 4800, 33600);
        EXPECT_NEAR (hz, c.hz, c.hz * 0.02) << "pitch " << c.pitch << " speed " << c.speed;
        EXPECT_EQ (unit.stretcher.getShortfall(), 0);
    }
}

// The output buffer is sized from the rate's latencies; the seek at the slowest speed fills it
// most. No frame may be lost at the rates a host may run, whatever the speed and shift.
TEST (StretchAdapter, OutputBufferHoldsTheSeekAtEverySpeedAndRate)
{
    struct Case
    {
        float pitch, speed;
    };
    const Case cases[] = { { 0.0f, 0.5f }, { -12.0f, 0.5f }, { 12.0f, 0.5f }, { -5.0f, 0.66f }, { 12.0f, 2.0f }, { -12.0f, 2.0f } };
    for (double sampleRate : { 22050.0, 48000.0, 192000.0 })
    {
        StretchUnit unit;
        unit.prepare (sampleRate);
        for (auto c : cases)
        {
            // The recording is not resampled for the other rates. That does no harm, because only
            // the counters of lost and missing frames are checked here and not the pitch.
            renderUnit (unit, sineMemory(), snippetOf (48000, 5 * 48000, c.pitch, c.speed), (int) (0.5 * sampleRate));
            EXPECT_EQ (unit.stretcher.lostFrames(), 0) << sampleRate << " Hz, pitch " << c.pitch << " speed " << c.speed;
            EXPECT_EQ (unit.stretcher.getShortfall(), 0) << sampleRate << " Hz, pitch " << c.pitch << " speed " << c.speed;
        }
    }
}

// A single impulse 12000 samples into the snippet has to appear at 12000 / speed: frame 24000 at
// half speed, 8000 at 1.5 and 6000 at double speed. This shows that the latency is made up for,
// since a leftover delay would shift every peak.
TEST (StretchAdapter, ClickComesOutAtItsTimeOverTheSpeed)
{
    MemoryRecorder memory;
    memory.prepare (rate);
    memory.setLength (30.0);
    const std::int64_t clickAt = 12000;
    for (int i = 0; i < 4 * 48000; ++i)
        memory.write (i == 48000 + clickAt ? 1.0f : 0.0f, 0.0f);

    StretchUnit unit;
    unit.prepare (rate);
    for (float speed : { 0.5f, 1.0f, 1.5f, 2.0f })
    {
        const auto out = renderUnit (unit, memory, snippetOf (48000, 3 * 48000, 0.0f, speed), 48000);
        // Silent output would leave the peak at 0, which is far outside the tolerance around even
        // the earliest expected place, 6000.
        size_t peakAt = 0;
        for (size_t i = 0; i < out.left.size(); ++i)
            if (std::abs (out.left[i]) > std::abs (out.left[peakAt]))
                peakAt = i;
        EXPECT_NEAR ((double) peakAt, (double) clickAt / speed, 0.01 * rate) << "speed " << speed;
    }
}

// The seek covers the output latency, counted in input samples and so multiplied by the speed,
// plus the input latency. Double speed therefore adds one more output latency.
TEST (StretchAdapter, LatenciesGiveTheSeekLength)
{
    StretchAdapter adapter;
    adapter.configure (2, 5760, 1440, 48000.0f);
    EXPECT_EQ (adapter.seekLength (1.0f), adapter.outputLatency() + adapter.inputLatency());
    EXPECT_EQ (adapter.seekLength (2.0f), 2 * adapter.outputLatency() + adapter.inputLatency());
    StretchUnit unit;
    unit.prepare (rate);
    // The buffer is sized for the seek at speed 2, but for no fewer than 516 samples, with another
    // 516 on top. A seek of 9000 would give 9516.
    EXPECT_EQ (unit.bufferSize(), std::max (unit.stretcher.seekLength (2.0f), 516) + 516);
}

TEST (StretchUnit, InputInPiecesRendersAsTheWholeRunAtOnce)
{
    // The unit reads its input into short buffers and hands it over a piece at a time; the
    // library must come out to the bit as when the whole run is handed over in single calls.
    struct Case
    {
        float pitch, speed;
        bool reversed;
    };
    const Case cases[] = { { 0.0f, 2.0f, false }, { 7.0f, 0.5f, false }, { -5.0f, 1.3f, true }, { 12.0f, 2.0f, true } };
    const auto& memory = sineMemory();
    const auto now = memory.writePosition.load();
    constexpr int blocks = 120;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "pitch " << c.pitch << " speed " << c.speed << " reversed " << c.reversed);
        const auto snippet = snippetOf (30000, 230000, c.pitch, c.speed, c.reversed);

        StretchUnit unit;
        unit.prepare (rate);
        const auto pieces = renderUnit (unit, memory, snippet, blocks * StretchUnit::blockFrames);

        StretchAdapter whole;
        whole.configure (2, StretchUnit::blockSamplesFor ((float) rate), StretchUnit::intervalSamplesFor ((float) rate),
                         (float) rate);
        whole.setTransposeSemitones (c.pitch, 0.0f);
        // The reference must seek over exactly as many samples as the unit does, so it takes the
        // same limit from the unit's buffer.
        const int seek = std::min (whole.seekLength (c.speed), unit.bufferSize());
        // A seek that fitted into one chunk would never be split, and the comparison below would
        // then prove nothing about the pieces.
        ASSERT_GT (seek, StretchAdapter::maxChunk);
        // Two blocks of input beyond the ones rendered keep the last call inside the vectors,
        // whichever way the input counts are rounded.
        const int frames = seek + (int) (c.speed * (float) StretchUnit::blockFrames * (float) (blocks + 2));
        std::vector<float> inL ((size_t) frames), inR ((size_t) frames);
        for (int i = 0; i < frames; ++i)
        {
            // The end of a snippet is exclusive, so a reversed one begins at 229999 and runs
            // downwards.
            const std::int64_t position = c.reversed ? snippet.end - 1 - i : snippet.start + i;
            inL[(size_t) i] = memory.read (0, position, now);
            inR[(size_t) i] = memory.read (1, position, now);
        }
        const float* in[2] = { inL.data(), inR.data() };
        whole.outputSeek (in, seek);
        std::int64_t consumed = seek;
        std::vector<float> left, right;
        std::array<float, StretchUnit::blockFrames> l {}, r {};
        for (int b = 0; b < blocks; ++b)
        {
            // The input due is worked out from the start each time, so rounding never adds up. At
            // speed 1.3 with blocks of 256 the totals are 333, 666 and 998, and the blocks take
            // 333, 333 and 332 samples. Adding a rounded 333 per block would drift away from the
            // unit.
            const auto due = seek + std::llrint ((double) ((b + 1) * StretchUnit::blockFrames) * (double) c.speed);
            const int n = (int) (due - consumed);
            const float* at[2] = { inL.data() + consumed, inR.data() + consumed };
            float* out[2] = { l.data(), r.data() };
            whole.process (at, n, out, StretchUnit::blockFrames);
            consumed += n;
            left.insert (left.end(), l.begin(), l.end());
            right.insert (right.end(), r.begin(), r.end());
        }
        EXPECT_EQ (pieces.left, left);
        EXPECT_EQ (pieces.right, right);
        // Two silent renders would also be equal, so the reference has to carry a real signal.
        EXPECT_GT (*std::max_element (left.begin(), left.end()), 0.1f);
    }
}

TEST (StretchUnit, ToldHowManyFramesItStopsFeedingAndRendersThemTheSame)
{
    // A unit that knows how many output frames will be read hands the library no input once it
    // holds them all; those frames must come out to the bit as from a unit fed to the end.
    struct Case
    {
        float pitch, speed;
        bool reversed;
        std::int64_t frames;
    };
    // The counts cover a last block used in part (9000 and 20001), one that ends exactly on a
    // block boundary and a single frame.
    const Case cases[] = { { 0.0f, 2.0f, false, 9000 }, { 7.0f, 0.5f, false, 4 * StretchUnit::blockFrames },
                           { -12.0f, 1.25f, true, 20001 }, { 12.0f, 0.8f, false, 1 } };
    const auto& memory = sineMemory();
    const auto now = memory.writePosition.load();
    auto read = [&] (int channel, std::int64_t position) { return memory.read (channel, position, now); };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "pitch " << c.pitch << " speed " << c.speed << " frames " << c.frames);
        const auto snippet = snippetOf (30000, 230000, c.pitch, c.speed, c.reversed);
        // Rounded up, so a last block that is used in part is still rendered: 9000 frames in
        // blocks of 256 take 36 blocks.
        const auto blocks = (c.frames + StretchUnit::blockFrames - 1) / StretchUnit::blockFrames;

        StretchUnit fed, told;
        fed.prepare (rate);
        told.prepare (rate);
        fed.start (snippet, read);
        told.start (snippet, read, c.frames);
        std::array<float, StretchUnit::blockFrames> fl {}, fr {}, tl {}, tr {};
        for (std::int64_t b = 0; b < blocks; ++b)
        {
            fed.renderBlock (fl.data(), fr.data(), read);
            told.renderBlock (tl.data(), tr.data(), read);
            // Only the promised frames are compared. Of 9000 frames the 36th block holds 40, and
            // what the told unit puts after them is left open.
            const auto used = (size_t) std::min<std::int64_t> (StretchUnit::blockFrames, c.frames - b * StretchUnit::blockFrames);
            for (size_t k = 0; k < used; ++k)
                ASSERT_TRUE (fl[k] == tl[k] && fr[k] == tr[k]) << "frame " << b * StretchUnit::blockFrames + (std::int64_t) k;
        }
        EXPECT_EQ (told.stretcher.getShortfall(), 0);
        // The library keeps back far less than the seek hands it, so the last blocks are made
        // before their input is due.
        EXPECT_LT (told.inputConsumed, fed.inputConsumed);
    }
}

// One stretcher renders twice to show that start wipes its earlier state, and a second one renders
// once to show that the result does not depend on the instance.
TEST (SnippetStretcher, RenderingTwiceIsBitIdentical)
{
    const auto& memory = sineMemory();
    const auto now = memory.writePosition.load();
    const auto snippet = snippetOf (60000, 100000, 7.0f, 0.75f, true);
    auto render = [&] (SnippetStretcher& s)
    {
        s.start (snippet, -1, memory, now);
        std::vector<float> out;
        for (int i = 0; i < 20000; ++i)
        {
            float l = 0, r = 0;
            s.nextSample (memory, i, now, l, r);
            out.push_back (l);
            out.push_back (r);
        }
        return out;
    };
    SnippetStretcher one, two;
    one.prepare (rate, nullptr);
    two.prepare (rate, nullptr);
    const auto first = render (one);
    // With a shift of 7 semitones and a speed of 0.75 the stretcher has to render; a plain read of
    // the memory would be repeatable too and make the test pointless.
    EXPECT_TRUE (one.rendersItself());
    EXPECT_EQ (first, render (one));
    EXPECT_EQ (first, render (two));
    EXPECT_GT (*std::max_element (first.begin(), first.end()), 0.1f);
}

// Without shift or speed change the stretcher must step aside and return the recorded samples
// unaltered, hence the exact comparison. Forwards it reads positions 1000 to 2999, reversed 2999
// down to 1000.
TEST (SnippetStretcher, PlainSnippetReadsTheMemory)
{
    const auto& memory = sineMemory();
    const auto now = memory.writePosition.load();
    SnippetStretcher s;
    s.prepare (rate, nullptr);
    for (bool reversed : { false, true })
    {
        const auto snippet = snippetOf (1000, 3000, 0.0f, 1.0f, reversed);
        s.start (snippet, -1, memory, now);
        EXPECT_FALSE (s.rendersItself());
        for (int i = 0; i < 2000; ++i)
        {
            float l = 0, r = 0;
            s.nextSample (memory, i, now, l, r);
            const auto position = reversed ? 2999 - i : 1000 + i;
            ASSERT_EQ (l, memory.read (0, position, now)) << i;
            ASSERT_EQ (r, memory.read (1, position, now)) << i;
        }
    }
}

// Mode 1 has to pass what lies below the cutoff and mode 2 what lies above it. The test tones are
// at least three times the cutoff away from it, so the limits of 0.8 and 0.1 do not depend on the
// exact slope.
TEST (SnippetStretcher, ShapeFilterPassesAndStops)
{
    struct Case
    {
        int mode;
        float cutoff, hz;
        bool passes;
    };
    for (auto c : { Case { 1, 300.0f, 100.0f, true }, Case { 1, 300.0f, 5000.0f, false },
                    Case { 2, 2000.0f, 8000.0f, true }, Case { 2, 2000.0f, 200.0f, false } })
    {
        SnippetStretcher s;
        s.prepare (rate, nullptr);
        // The range is of no account here, as the sine goes straight into shape. The snippet only
        // carries the filter settings, which have to be in place before start takes it.
        auto snippet = snippetOf (0, 100, 0.0f, 1.0f);
        snippet.filterMode = c.mode;
        snippet.cutoff = c.cutoff;
        s.start (snippet, -1, sineMemory(), 0);
        float peak = 0.0f;
        for (int i = 0; i < 48000; ++i)
        {
            const float y = s.shape (0, qnby::testing::sine (i, 1.0, c.hz));
            // Measures only the second half, so the filter's response to the sudden onset does not
            // count as leakage.
            if (i > 24000)
                peak = std::max (peak, std::abs (y));
        }
        if (c.passes)
            EXPECT_GT (peak, 0.8f) << c.mode << " " << c.hz;
        else
            EXPECT_LT (peak, 0.1f) << c.mode << " " << c.hz;
    }
}
