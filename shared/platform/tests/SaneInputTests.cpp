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
        for (int ch = 0; ch < 3; ++ch)
            for (int i = 0; i < 37; ++i)
                buffer.setSample (ch, i, 0.001f * (float) (i - 18 + ch));
        buffer.setSample (1, 20, c.sample);
        buffer.setSample (2, 5, inf); // beyond the channels the module reads: not its input
        const auto before = buffer;

        EXPECT_EQ (silenceBadInput (buffer, 2), ! c.kept) << c.name;
        const float expected = c.kept ? c.sample : 0.0f;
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

namespace
{
struct ResetCounter : juce::AudioProcessor
{
    ResetCounter() : juce::AudioProcessor (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo()).withOutput ("Out", juce::AudioChannelSet::stereo())) {}
    void reset() override { ++resets; }
    const juce::String getName() const override { return "counter"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
    int resets = 0;
};
} // namespace

TEST (SaneInput, AModuleWhoseOutputWentNonFiniteIsResetAndSilent)
{
    ResetCounter module;
    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    block.setSample (1, 63, 0.5f);

    clearIfNonFinite (module, block);
    EXPECT_EQ (module.resets, 0);
    EXPECT_EQ (block.getSample (1, 63), 0.5f) << "a finite block is left as it is";

    block.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    clearIfNonFinite (module, block);
    EXPECT_EQ (module.resets, 1);
    EXPECT_EQ (block.getMagnitude (0, 64), 0.0f);
}
