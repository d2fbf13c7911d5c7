/*
 * Checks the guards on both sides of an audio module: silenceBadInput zeroes bad samples on the
 * way in, and clearIfNonFinite clears the block and calls back when the output went bad. The input
 * guard also refuses finite samples beyond 16.0 in size, which holdsNonFinite lets pass. Two tests
 * plant an infinity in a channel past the count they hand over, to show that it is ignored.
 */
#include "shared/platform/SaneInput.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using namespace tolvane::platform;

TEST (SaneInput, BadSamplesEnterAsSilenceAndSaneOnesPassBitForBit)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        float sample;
        bool kept;
    };
    const Case cases[] = {
        { "NaN", std::numeric_limits<float>::quiet_NaN(), false },
        { "+inf", inf, false },
        { "-inf", -inf, false },
        { "1e30", 1.0e30f, false },
        { "just over 24 dB", 16.01f, false },
        { "24 dB over full scale", 16.0f, true },
        { "-24 dB under", -16.0f, true },
        { "denormal", std::numeric_limits<float>::denorm_min(), true },
        { "full scale", -1.0f, true },
    };

    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> buffer (3, 37);
        // A ramp of small values from -0.018 to 0.020, so that a sample changed or moved by
        // mistake would show.
        for (int ch = 0; ch < 3; ++ch)
            for (int i = 0; i < 37; ++i)
                buffer.setSample (ch, i, 0.001f * (float) (i - 18 + ch));
        buffer.setSample (1, 20, c.sample);
        buffer.setSample (2, 5, inf); // beyond the channels the module reads: not its input
        const auto before = buffer;

        EXPECT_EQ (silenceBadInput (buffer, 2), ! c.kept) << c.name;
        const float expected = c.kept ? c.sample : 0.0f;
        // Compares bits, because == takes -0.0 and 0.0 for equal; silence has to be plain positive
        // zero.
        EXPECT_EQ (std::memcmp (&expected, buffer.getReadPointer (1) + 20, sizeof (float)), 0) << c.name;
        for (int ch = 0; ch < 3; ++ch)
        {
            for (int i = 0; i < 37; ++i)
            {
                if (ch == 1 && i == 20)
                    continue;
                EXPECT_EQ (std::memcmp (buffer.getReadPointer (ch) + i, before.getReadPointer (ch) + i, sizeof (float)), 0)
                    << c.name << " changed a sample it had no reason to";
            }
        }
    }
}

TEST (SaneInput, ABadSampleIsFoundWhereverItLiesInTheBlock)
{
    // NaN fails every ordered comparison, so a check of the form "sample > limit" would let it
    // through, whatever its sign.
    const float negativeNaN = -std::numeric_limits<float>::quiet_NaN();
    // Lengths below, at and beyond four, with 37 leaving one over, so that a bad sample also falls
    // into the remainder of a loop that works in groups.
    for (const int length : { 1, 3, 4, 37, 512 })
    {
        for (int at = 0; at < length; ++at)
        {
            juce::AudioBuffer<float> buffer (2, length);
            buffer.clear();
            buffer.setSample (1, at, negativeNaN);
            EXPECT_TRUE (holdsNonFinite (buffer, 2)) << length << " at " << at;
            EXPECT_TRUE (silenceBadInput (buffer, 2)) << length << " at " << at;
            EXPECT_EQ (buffer.getSample (1, at), 0.0f);

            // Channel 1 was zeroed just above, so the answers below depend on channel 0 alone.
            buffer.setSample (0, at, -std::numeric_limits<float>::max());
            EXPECT_FALSE (holdsNonFinite (buffer, 2)) << "the largest float is finite";
            EXPECT_TRUE (silenceBadInput (buffer, 2)) << "but far beyond a signal";
        }
    }
}

TEST (SaneInput, AModuleWhoseOutputWentNonFiniteIsClearedAndSilent)
{
    int clears = 0;
    juce::AudioBuffer<float> block (3, 64);
    block.clear();
    block.setSample (1, 63, 0.5f);
    block.setSample (2, 0, std::numeric_limits<float>::infinity()); // not one of the module's outputs

    clearIfNonFinite (block, 2, [&] { ++clears; });
    EXPECT_EQ (clears, 0);
    EXPECT_EQ (block.getSample (1, 63), 0.5f) << "a finite block is left as it is";

    // The NaN is in channel 0 only, yet both outputs must be cleared: the 0.5 in channel 1 goes
    // too.
    block.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    clearIfNonFinite (block, 2, [&] { ++clears; });
    EXPECT_EQ (clears, 1);
    EXPECT_EQ (block.getMagnitude (0, 0, 64), 0.0f);
    EXPECT_EQ (block.getMagnitude (1, 0, 64), 0.0f);
}
