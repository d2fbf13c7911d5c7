// What a chain or module does when it falls asleep, counted rather than timed: the bytes zeroed
// in each small host block, seen through every memset the test binary makes, whoever makes it.
// This file stays out of the sanitizer builds, whose runtimes take memset for themselves.

#include "plugins/korvalen/engine/morph/MorphEngine.h"
#include "plugins/korvalen/engine/tests/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace
{
std::atomic<bool> countingZeroes { false };
std::atomic<std::size_t> zeroedBytes { 0 };
} // namespace

// The C library's own fill, reached through a pointer the compiler cannot turn back into a call
// of the memset below.
extern "C" void* __memset_chk (void* destination, int value, std::size_t count, std::size_t size) noexcept;

extern "C" void* memset (void* destination, int value, std::size_t count) noexcept
{
    static void* (*volatile libraryFill) (void*, int, std::size_t, std::size_t) noexcept = __memset_chk;
    if (value == 0 && countingZeroes.load (std::memory_order_relaxed))
        zeroedBytes.fetch_add (count, std::memory_order_relaxed);
    return libraryFill (destination, value, count, count);
}

namespace
{
using krvn::dsp::MorphEngine;

using krvn::testing::fs;
constexpr int hostBlock = 64;

using Noise = krvn::testing::NoiseSource;

krvn::SoundSettings everyModuleOn()
{
    krvn::SoundSettings sound;
    for (int m = 0; m < 8; ++m)
        sound.moduleOn (m) = true;
    sound.echoTime = 0; // short repeats, soon gone once the echo is off
    sound.echoRepeats = 0.3f;
    return sound;
}

// Where the case's sleeper lies: a chain, or a module of chain A.
struct Sleeper
{
    int chain;
    int module; // -1: the chain itself
};

struct Played
{
    std::size_t mostInOneBlock = 0;
    bool sleeperSlept = false;
};

// Plays `seconds` in 64-sample blocks, `change` before each one (block number from 0), noise in
// or silence, and counts what each block zeroes.
Played play (MorphEngine& engine, double seconds, bool noiseIn, Noise& noise,
             const std::function<void (MorphEngine&, int)>& change, Sleeper sleeper)
{
    Played played;
    juce::AudioBuffer<float> buffer (2, hostBlock);
    const int blocks = static_cast<int> (seconds * fs / hostBlock);
    for (int b = 0; b < blocks; ++b)
    {
        change (engine, b);
        for (int i = 0; i < hostBlock; ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, noiseIn ? noise.next() : 0.0f);
        zeroedBytes = 0;
        countingZeroes = true;
        engine.process (buffer, 2, 2, {});
        countingZeroes = false;
        played.mostInOneBlock = std::max (played.mostInOneBlock, zeroedBytes.load());
        const auto& chain = engine.chains[(size_t) sleeper.chain];
        played.sleeperSlept = played.sleeperSlept || (sleeper.module < 0 ? chain.asleep : chain.module (sleeper.module).asleep);
    }
    return played;
}

struct SleepCase
{
    const char* name;
    bool morphing;                                      // a second sound at morph 0.5: both chains run
    std::function<void (MorphEngine&, int)> afterwards; // what sends something to sleep, by block
    bool silenceAfterwards;
    Sleeper sleeper;
};
} // namespace

// A chain, an echo or a rotor that falls asleep (or wakes) zeroes its lines, megabytes at 48 kHz;
// done in the one sub-block it falls asleep in, that 64-sample block took several times as long
// as any other. No block may now zero more than 64 KB.
TEST (KorvalenSleepClearing, NoSmallBlockZeroesMoreThanASliceOfTheLines)
{
    const SleepCase cases[] = {
        { "the second chain falls asleep as the morph returns to A", true,
          [] (MorphEngine& e, int) { e.currentSound.morph = 0.0f; }, false, { 1, -1 } },
        // The tape goes too: its hiss would keep the echo's repeats from ever dying away.
        { "the echo is switched off and its repeats die away", false,
          [] (MorphEngine& e, int) { e.currentSound.echoOn = e.currentSound.tapeOn = false; }, true, { 0, 4 } },
        { "the rotor is switched off and on again a second later", false,
          [] (MorphEngine& e, int b) { e.currentSound.rotorOn = b >= 750; }, false, { 0, 7 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto engine = std::make_unique<MorphEngine>();
        engine->currentSound = everyModuleOn();
        engine->currentSound.morph = c.morphing ? 0.5f : 0.0f;
        engine->prepare (fs, hostBlock);
        if (c.morphing)
        {
            auto other = engine->currentSound;
            other.echoTime = (other.echoTime + 3) % 10; // a stepped value apart: both chains play
            engine->setOtherSound (other, 0, true);
        }
        Noise noise;
        // Long enough for the echo lines to be written through.
        play (*engine, 6.0, true, noise, [] (MorphEngine&, int) {}, c.sleeper);
        const auto played = play (*engine, 4.0, ! c.silenceAfterwards, noise, c.afterwards, c.sleeper);
        EXPECT_TRUE (played.sleeperSlept);
        EXPECT_LE (played.mostInOneBlock, std::size_t { 64 * 1024 });
    }
}
