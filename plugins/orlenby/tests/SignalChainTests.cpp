/*
 * Checks the whole effect chain by running noise through it and comparing the output with what the
 * settings should give, in many tests to the bit. Most tests take a ready chain from makeChain,
 * feed it whole blocks through run, and use settle to push silence through until parameter ramps
 * have ended. Several then read the chain's own stage buffers to build the expected output. Those
 * buffers are compared only with the block just processed, so such tests work block by block or
 * look at the last block alone.
 */
#include "plugins/orlenby/engine/SignalChain.h"
#include "plugins/orlenby/tests/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <vector>

namespace
{
constexpr int block = SignalChain::maxBlockSize;

// Parameters go in before prepare and again before reset, so that the chain starts settled on
// them. prepare alone leaves ramps still to run, as AfterPrepareEveryStageFadesInFromRest shows,
// and the neutral test compares from its very first sample.
std::unique_ptr<SignalChain> makeChain (const ChainParameters& p = {})
{
    auto chain = std::make_unique<SignalChain>();
    chain->setParameters (p);
    chain->prepare (rate);
    chain->setParameters (p);
    chain->reset();
    return chain;
}

// Runs whole blocks; returns the channels processed in place.
void run (SignalChain& chain, std::vector<float>& left, std::vector<float>* right)
{
    // A remainder shorter than a block is left unprocessed, so callers size their buffers in
    // multiples of block. Both channels must have the same length, as only left is measured.
    for (size_t start = 0; start + block <= left.size(); start += block)
    {
        float* channels[] = { left.data() + start, right != nullptr ? right->data() + start : nullptr };
        chain.process (channels, right != nullptr ? 2 : 1, block);
    }
}

// The default 20 blocks are 5120 samples, more than the 2400 of a parameter ramp. Silence ends the
// ramps but does not empty the stages: echo and reverb tails may still ring afterwards.
void settle (SignalChain& chain, int numChannels, int blocks = 20)
{
    std::vector<float> left ((size_t) block * (size_t) blocks, 0.0f), right (left);
    run (chain, left, numChannels > 1 ? &right : nullptr);
}
} // namespace

TEST (SignalChain, NeutralSettingsPassStereoAndMonoNoiseBitExact)
{
    auto chain = makeChain();
    const auto noiseLeft = makeNoise (block * 40, 0.8f, 1u);
    // A different seed for each side, so that swapped or blended channels would show.
    const auto noiseRight = makeNoise (block * 40, 0.8f, 2u);

    std::vector<float> left (noiseLeft), right (noiseRight);
    run (*chain, left, &right);
    EXPECT_EQ (left, noiseLeft);
    EXPECT_EQ (right, noiseRight);

    // The same chain goes on from stereo to mono without a reset, so the change of channel count
    // must not colour the signal either.
    std::vector<float> mono (noiseLeft);
    run (*chain, mono, nullptr);
    EXPECT_EQ (mono, noiseLeft);
}

TEST (SignalChain, ChorusBackAtZeroIsBitExactAgainOnceBothVoicesHaveFaded)
{
    ChainParameters p;
    p.chorus = 0.6f;
    auto chain = makeChain (p);
    auto noise = makeNoise (block * 20, 0.5f);
    std::vector<float> changed (noise);
    run (*chain, changed, nullptr);
    EXPECT_NE (changed, noise);

    chain->setParameters ({});
    // 60 blocks are 15360 samples, 16 time constants, which leaves about a ten-millionth of the
    // starting amount. An exponential fade only approaches zero, hence the check against a
    // threshold before exact equality is asked for.
    settle (*chain, 1, 60); // 20 ms time constant: below 0.0001 after 320 ms
    ASSERT_LT (chain->chorusLeft.amount, 0.0001f);

    std::vector<float> again (noise);
    run (*chain, again, nullptr);
    EXPECT_EQ (again, noise);
}

TEST (SignalChain, FullDoubleMovesTheDryLeftAndTheDoubleRight)
{
    ChainParameters p;
    p.doubleAmount = 1.0f;
    auto chain = makeChain (p);
    settle (*chain, 2);
    // The fixed gains expected below hold only once the ramp has landed exactly on 1.
    ASSERT_EQ (chain->doubleAmount.value, 1.0f);

    // The double trails by about 24 ms: look at blocks well after it has arrived.
    const float root2 = std::sqrt (2.0f);
    double doubleEnergy = 0.0;
    for (int k = 0; k < 12; ++k)
    {
        const auto inLeft = makeNoise (block, 0.5f, 3u + (unsigned) k);
        const auto inRight = makeNoise (block, 0.5f, 40u + (unsigned) k);
        std::vector<float> left (inLeft), right (inRight);
        float* channels[] = { left.data(), right.data() };
        chain->process (channels, 2, block);

        for (int i = 0; i < block; ++i)
        {
            // At full amount the dry right input has no term in either expectation: the left
            // carries the left input and the right carries the double, each raised by root 2.
            ASSERT_NEAR (left[(size_t) i], root2 * inLeft[(size_t) i], 1e-5f) << k << " " << i;
            ASSERT_NEAR (right[(size_t) i], root2 * chain->doublerBuffer[i], 1e-5f) << k << " " << i;
            doubleEnergy += std::abs (chain->doublerBuffer[i]);
        }
    }
    // A silent double would satisfy the comparison on the right with zeros on both sides, so this
    // shows that it really sounded.
    EXPECT_GT (doubleEnergy, 10.0);

    const auto inLeft = makeNoise (block, 0.5f, 99u);

    // Mono: the input plus the whole double.
    std::vector<float> mono (inLeft);
    float* one[] = { mono.data() };
    chain->process (one, 1, block);
    for (int i = 0; i < block; ++i)
        EXPECT_EQ (mono[(size_t) i], inLeft[(size_t) i] + chain->doublerBuffer[i]) << i;
}

TEST (SignalChain, HalfDoubleSplitsDryAndDoubleOnTheConstantPowerCurve)
{
    ChainParameters p;
    p.doubleAmount = 0.5f;
    auto chain = makeChain (p);
    settle (*chain, 2);

    // a = 3/8 pi for the double, b = 1/8 pi for the dry side; after the ~24 ms the double needs.
    const float root2 = std::sqrt (2.0f);
    // The angles are (1 + amount) and (1 - amount) times pi/4. At 0.5 the double gets about 0.54
    // left and 1.31 right, the dry inputs 1.31 left and 0.54 right; the squares add up to 2 for
    // each. At amount 1 the angles become pi/2 and 0, which is the full split of the test above.
    const float a = 1.5f * 0.78539816f, b = 0.5f * 0.78539816f;
    for (int k = 0; k < 12; ++k)
    {
        const auto inLeft = makeNoise (block, 0.5f, 5u + (unsigned) k);
        const auto inRight = makeNoise (block, 0.5f, 50u + (unsigned) k);
        std::vector<float> left (inLeft), right (inRight);
        float* channels[] = { left.data(), right.data() };
        chain->process (channels, 2, block);
        // Eight blocks are 2048 samples, about 43 ms. Before the double arrives its buffer holds
        // the silence from settle, and the check that D is not zero would fail.
        if (k < 8)
            continue;

        for (int i = 0; i < block; ++i)
        {
            // The buffer already includes the amount of 0.5; dividing it out gives the plain
            // double, and the expectations apply the amount again.
            const float D = chain->doublerBuffer[i] / 0.5f;
            ASSERT_NE (D, 0.0f);
            EXPECT_NEAR (left[(size_t) i], std::cos (a) * root2 * 0.5f * D + std::cos (b) * root2 * inLeft[(size_t) i], 1e-5f);
            EXPECT_NEAR (right[(size_t) i], std::sin (a) * root2 * 0.5f * D + std::sin (b) * root2 * inRight[(size_t) i], 1e-5f);
        }
    }
}

TEST (SignalChain, MonoCallAddsTheEchoAndTheAverageOfBothReverbSides)
{
    ChainParameters p;
    p.slap = 0.5f;
    p.space = 0.5f;
    auto chain = makeChain (p);
    auto noise = makeNoise (block * 40, 0.5f);
    std::vector<float> mono (noise);
    run (*chain, mono, nullptr);

    // Start of the last of the 40 blocks, the one the stage buffers belong to after run returns.
    const size_t last = (size_t) block * 39;
    for (int i = 0; i < block; ++i)
    {
        const float expected = noise[last + (size_t) i] + chain->echoBuffer[i]
                               + (chain->reverbLeft[i] + chain->reverbRight[i]) * 0.5f;
        EXPECT_NEAR (mono[last + (size_t) i], expected, 1e-6f) << i;
    }
}

TEST (SignalChain, SendsStopTheMomentTheirAmountsReachZero)
{
    ChainParameters p;
    p.slap = 0.6f;
    p.space = 0.6f;
    p.echoMix = 0.3f;
    auto chain = makeChain (p);
    settle (*chain, 2);

    chain->setParameters ({});
    settle (*chain, 2); // ramps down in 50 ms; the tails still ring inside the stages
    ASSERT_FALSE (chain->slapEcho.amount.isActive (0.0f));

    const auto noise = makeNoise (block, 0.5f, 9u);
    std::vector<float> left (noise), right (noise);
    float* channels[] = { left.data(), right.data() };
    // The input must come through untouched although the stages still hold tails: a send at zero
    // adds nothing, rather than letting its tail ring out.
    chain->process (channels, 2, block);
    EXPECT_EQ (left, noise);
    EXPECT_EQ (right, noise);
}

TEST (SignalChain, AfterPrepareEveryStageFadesInFromRest)
{
    ChainParameters p;
    p.drive = 0.7f;
    p.space = 0.4f;
    p.compMix = 0.2f;
    // Built by hand because makeChain's second setParameters and reset would hide the ramps under
    // test.
    auto chain = std::make_unique<SignalChain>();
    chain->setParameters (p);
    chain->prepare (rate);

    EXPECT_EQ (chain->drive.amount.value, 0.0f);
    EXPECT_EQ (chain->drive.amount.target, 0.7f);
    // The compressor's mix rests at 1, not 0, so it moves down to its setting while the other
    // amounts rise.
    EXPECT_EQ (chain->compressor.mix.value, 1.0f);
    EXPECT_EQ (chain->space.amount.remaining, 2400);

    settle (*chain, 2); // 20 blocks of 256 > 2400 samples
    // Exact equality: a finished ramp must land on its target without rounding left over from its
    // steps.
    EXPECT_EQ (chain->drive.amount.value, 0.7f);
    EXPECT_EQ (chain->space.amount.value, 0.4f);
    EXPECT_EQ (chain->compressor.mix.value, 0.2f);
}

TEST (SignalChain, OutOfRangeValuesAreClamped)
{
    ChainParameters p;
    p.tone = -3.0f;
    p.space = 7.0f;
    p.echoMix = -1.0f;
    auto chain = makeChain (p);
    // Clamping shows in the target as soon as the parameters are set, so no audio needs to run.
    // Tone reaches down to -1, while the echo mix stops at 0.
    EXPECT_EQ (chain->tone.amount.target, -1.0f);
    EXPECT_EQ (chain->space.amount.target, 1.0f);
    EXPECT_EQ (chain->echoMix.target, 0.0f);
}

TEST (SignalChain, EveryStageAtFullRunsFiniteAtSeveralRates)
{
    // The values are given by position, so a field added to or moved within ChainParameters
    // changes what this and the cases of the wide copy test set.
    ChainParameters p { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    for (double r : { 44100.0, 96000.0 })
    {
        auto chain = std::make_unique<SignalChain>();
        chain->setParameters (p);
        chain->prepare (r);
        chain->reset();
        auto left = makeNoise (block * 200, 1.0f, 7u);
        auto right = makeNoise (block * 200, 1.0f, 8u);
        run (*chain, left, &right);
        for (size_t i = 0; i < left.size(); ++i)
            ASSERT_TRUE (std::isfinite (left[i]) && std::isfinite (right[i])) << r << " " << i;
        // Negative gain reduction proves that the compressor was working, not merely passing
        // finite samples.
        EXPECT_LT (chain->compressor.gainReductionDb, 0.0f);
    }
}

TEST (SignalChain, WideCopyGivesThePortableCopysSamplesToTheBit)
{
    if (! SignalChain::wideCopyAvailable())
        GTEST_SKIP() << "no copy for x86-64-v3 here, or a processor without it";

    // Settings that reach every stage and their glides: a first setting, then a second one
    // mid-run (amounts up and down, mixes moving), in stereo and in mono.
    struct Case
    {
        const char* name;
        ChainParameters first, second;
        int channels;
    };
    const Case cases[] = {
        { "all stages, moving", { 0.4f, 0.3f, 0.6f, 0.5f, 0.7f, 0.5f, 0.55f, 0.8f, 0.9f, 0.7f },
          { -0.7f, 1.0f, 0.2f, 0.0f, 0.3f, 0.9f, 0.95f, 0.3f, 0.4f, 1.0f }, 2 },
        { "heavy to off", { -0.35f, 1.0f, 0.7f, 0.4f, 0.0f, 0.6f, 0.7f, 1.0f, 1.0f, 1.0f }, {}, 2 },
        { "mono, plate and echo", { 0.2f, 0.05f, 0.45f, 0.0f, 0.5f, 0.4f, 0.9f, 1.0f, 0.6f, 0.5f },
          { 0.0f, 0.5f, 1.0f, 0.6f, 1.0f, 0.1f, 0.3f, 0.5f, 1.0f, 0.2f }, 1 },
    };
    // Slices of uneven lengths, as a host's blocks cut at 256 leave them.
    const int slices[] = { 256, 1, 97, 256, 31, 200, 256, 3, 128 };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SignalChain chains[2];
        // The two chains differ in this flag alone; settings, noise and slicing are the same, so
        // any difference comes from the copy chosen.
        chains[0].wideInstructions = false;
        chains[1].wideInstructions = true;
        std::vector<float> outputs[2][2];
        float reductions[2] = {};
        for (int k = 0; k < 2; ++k)
        {
            SignalChain& chain = chains[k];
            chain.setParameters (c.first);
            chain.prepare (rate);
            chain.setParameters (c.first);
            chain.reset();
            auto left = makeNoise (48000, 0.7f, 3u);
            auto right = makeNoise (48000, 0.7f, 4u);
            size_t at = 0;
            bool switched = false;
            for (int s = 0; at < left.size(); s = (s + 1) % (int) std::size (slices))
            {
                // The switch waits for the first slice that starts in the second half, at sample
                // 24173 with these lengths, and so falls at the same place for both chains.
                if (! switched && at >= left.size() / 2)
                {
                    chain.setParameters (c.second);
                    switched = true;
                }
                // The last slice is cut to what remains: after 39 rounds, 47892 samples, the 256
                // becomes 108.
                const int n = (int) std::min<size_t> ((size_t) slices[s], left.size() - at);
                float* channels[] = { left.data() + at, right.data() + at };
                chain.process (channels, c.channels, n);
                at += (size_t) n;
            }
            outputs[k][0] = left;
            outputs[k][1] = right;
            reductions[k] = chain.compressor.gainReductionDb;
        }
        // The first sample where the copies part, if any (printing 48000 samples helps nobody).
        const auto parting = [] (const std::vector<float>& a, const std::vector<float>& b) {
            // With no difference mismatch stops at the end, so the result is the full length,
            // 48000; otherwise it is the index of the first differing sample.
            return std::mismatch (a.begin(), a.end(), b.begin()).first - a.begin();
        };
        // Guards against two chains that agree only because neither changed the input.
        EXPECT_NE (outputs[0][0], makeNoise (48000, 0.7f, 3u));
        EXPECT_EQ (parting (outputs[1][0], outputs[0][0]), 48000);
        EXPECT_EQ (parting (outputs[1][1], outputs[0][1]), 48000);
        EXPECT_EQ (reductions[1], reductions[0]);
    }
}
