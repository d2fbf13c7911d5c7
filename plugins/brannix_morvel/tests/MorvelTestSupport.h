/*
 * Gives the Morvel tests a processor that is ready to play, with helpers that feed it audio, set
 * parameters and carry its state in and out as binary blocks. Each test starts from a fresh
 * prepared processor; the short overloads act on that one, the longer ones on a processor passed
 * in.
 */
#pragma once

#include "plugins/brannix_morvel/processor/MorvelProcessor.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace morvel::testing
{

// A prepared processor at 48 kHz with 512-sample blocks, on a message thread of its own.
class MorvelFixture : public ::testing::Test
{
protected:
    void SetUp() override { processor = makePrepared(); }

    static std::unique_ptr<MorvelProcessor> makePrepared()
    {
        auto p = std::make_unique<MorvelProcessor>();
        p->setRateAndBufferSizeDetails (48000.0, 512);
        p->prepareToPlay (48000.0, 512);
        return p;
    }

    void runBlock (MorvelProcessor& p, int numSamples = 512)
    {
        // Passing true last reuses the 4096-sample storage, so shorter blocks need no new
        // allocation.
        buffer.setSize (2, numSamples, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (ch, i, 0.2f * std::sin (0.05f * (float) (i + ch)));
        p.processBlock (buffer, midi);
    }

    void runBlock (int numSamples = 512) { runBlock (*processor, numSamples); }

    void setParameter (MorvelProcessor& p, const juce::String& id, float value)
    {
        // The value is normalised, 0 to 1, not in the parameter's own units.
        p.getValueTreeState().getParameter (id)->setValueNotifyingHost (value);
    }

    void setParameter (const juce::String& id, float value) { setParameter (*processor, id, value); }

    static juce::MemoryBlock stateBlock (const juce::String& xmlText)
    {
        juce::MemoryBlock block;
        if (auto xml = juce::parseXML (xmlText))
            juce::AudioProcessor::copyXmlToBinary (*xml, block);
        return block;
    }

    static juce::MemoryBlock stateOf (MorvelProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    // Declared first, so JUCE is up before the processor is built and shut down after it is gone.
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<MorvelProcessor> processor;
    juce::AudioBuffer<float> buffer { 2, 4096 };
    juce::MidiBuffer midi;
};

} // namespace morvel::testing
