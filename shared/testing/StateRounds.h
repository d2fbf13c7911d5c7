#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace tolvane::testing
{
// A host's state check, made hard: from a thread of its own, while an audio thread runs blocks
// and this (the message) thread runs its loop, each round saves the state, sets every parameter
// to a random value, loads the save and at once reads every parameter back. A parameter named in
// `triggers` starts something (a roll, a mutation) while it is held: it is pressed at random too,
// long enough for the audio thread to act on it, and let go again before the load, since a
// trigger still held would rightly go on acting on the loaded state. The state read back at once
// must be the one loaded, too.
struct StateRoundsResult
{
    int failedRounds = 0;
    juce::StringArray firstFailures; // "round: name expected / read" of the first failed rounds
};

inline float snappedValue (juce::AudioProcessorParameter& parameter, float value)
{
    if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (&parameter))
    {
        const auto& range = ranged->getNormalisableRange();
        return range.convertTo0to1 (range.snapToLegalValue (range.convertFrom0to1 (value)));
    }
    return value;
}

inline StateRoundsResult runStateRounds (juce::AudioProcessor& processor, int rounds,
                                         const juce::StringArray& triggers, juce::int64 seed)
{
    StateRoundsResult result;
    const auto& parameters = processor.getParameters();

    std::atomic<bool> hostDone { false }, audioRunning { true };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        juce::Random noise (seed + 1);
        while (audioRunning.load())
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (ch, i, 0.2f * (noise.nextFloat() - 0.5f));
            processor.processBlock (buffer, midi);
            std::this_thread::yield();
        }
    });

    std::thread host ([&]
    {
        juce::Random random (seed);
        for (int round = 0; round < rounds; ++round)
        {
            juce::MemoryBlock state;
            processor.getStateInformation (state);
            std::vector<float> saved;
            for (auto* p : parameters)
                saved.push_back (p->getValue());

            for (auto* p : parameters)
                p->setValueNotifyingHost (random.nextFloat());
            std::this_thread::sleep_for (std::chrono::microseconds (random.nextInt (3000)));
            for (auto* p : parameters)
                if (triggers.contains (p->getName (256)))
                    p->setValueNotifyingHost (0.0f);

            processor.setStateInformation (state.getData(), (int) state.getSize());

            juce::StringArray failures;
            juce::MemoryBlock again;
            processor.getStateInformation (again);
            if (again != state)
                failures.add (juce::String (round) + ": the state read back is not the one loaded");
            for (int i = 0; i < parameters.size(); ++i)
            {
                const auto expected = snappedValue (*parameters[i], saved[(size_t) i]);
                const auto read = parameters[i]->getValue();
                if (read != expected)
                    failures.add (juce::String (round) + ": " + parameters[i]->getName (256) + " "
                                  + juce::String (expected, 6) + " / " + juce::String (read, 6));
            }
            if (! failures.isEmpty())
            {
                if (result.failedRounds++ < 3)
                    result.firstFailures.addArray (failures);
            }
        }
        hostDone = true;
    });

    while (! hostDone.load())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    host.join();
    audioRunning = false;
    audio.join();
    return result;
}
} // namespace tolvane::testing
