/*
 * Shared fixture for the processor tests, giving each test a freshly prepared processor and short
 * ways to feed it audio, set parameters and move state in and out. The helpers that take a
 * processor argument let a test work with a second instance beside the fixture's own.
 */
#pragma once

#include "plugins/brannix/processor/BrannixProcessor.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <memory>

namespace brannix::testing
{

// A prepared processor at 48 kHz with 512-sample blocks, with a message manager.
class BrannixFixture : public ::testing::Test
{
protected:
    void SetUp() override { processor = makePrepared(); }

    static std::unique_ptr<BrannixProcessor> makePrepared()
    {
        auto p = std::make_unique<BrannixProcessor>();
        p->setRateAndBufferSizeDetails (48000.0, 512);
        p->prepareToPlay (48000.0, 512);
        return p;
    }

    void fill (int numSamples)
    {
        // Asks JUCE to keep the existing allocation when it is large enough, so blocks of up to
        // 4096 samples reuse the initial storage.
        buffer.setSize (2, numSamples, false, false, true);
        // The channels carry the same sine seven samples apart, so left and right differ.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (ch, i, 0.2f * std::sin (0.05f * (float) (i + 7 * ch)));
    }

    void runBlock (BrannixProcessor& p, int numSamples = 512)
    {
        fill (numSamples);
        p.processBlock (buffer, midi);
    }

    void runBlock (int numSamples = 512) { runBlock (*processor, numSamples); }

    void setParameter (const juce::String& id, float value)
    {
        processor->getValueTreeState().getParameter (id)->setValueNotifyingHost (value);
    }

    // Text that does not parse yields an empty block, not a failure.
    static juce::MemoryBlock stateBlock (const juce::String& xmlText)
    {
        juce::MemoryBlock block;
        if (auto xml = juce::parseXML (xmlText))
            juce::AudioProcessor::copyXmlToBinary (*xml, block);
        return block;
    }

    static void load (BrannixProcessor& p, const juce::MemoryBlock& block)
    {
        p.setStateInformation (block.getData(), (int) block.getSize());
    }

    static juce::MemoryBlock stateOf (BrannixProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    // Declared before the processor so that it is built first and destroyed last; the processor
    // then has JUCE's message system for its whole life.
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<BrannixProcessor> processor;
    juce::AudioBuffer<float> buffer { 2, 4096 };
    juce::MidiBuffer midi;
};

} // namespace brannix::testing
