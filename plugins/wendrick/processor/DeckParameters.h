#pragma once

#include "shared/tape/DeckSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// Raw value pointers of one tape deck's thirteen parameters, looked up once by prefix.
struct DeckParameters
{
    std::atomic<float>* delay = nullptr;
    std::atomic<float>* rate = nullptr;
    std::atomic<float>* depth = nullptr;
    std::atomic<float>* wow = nullptr;
    std::atomic<float>* flutter = nullptr;
    std::atomic<float>* drive = nullptr;
    std::atomic<float>* lowcut = nullptr;
    std::atomic<float>* highcut = nullptr;
    std::atomic<float>* level = nullptr;
    std::atomic<float>* pan = nullptr;
    std::atomic<float>* invert = nullptr;
    std::atomic<float>* mute = nullptr;
    std::atomic<float>* shape = nullptr;
};

// Every ID must exist in the layout (a missing one is a programming error, caught in debug).
DeckParameters getDeckParameters (juce::AudioProcessorValueTreeState& parameters, char prefix);

// The deck's own values as engine settings (spread 0); lock-free, any thread.
DeckSettings makeDeckSettings (const DeckParameters& deck);
