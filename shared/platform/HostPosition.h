#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

namespace tolvane::platform
{
// What a host's play head says, keeping only numbers that can be right: a tempo that is finite
// and positive, a position that is finite and within a billion quarter notes (so it survives a
// cast to an integer), a bar start only with a position, a time signature of positive numbers.
// A host that plays at a position that cannot be right counts as not playing; one that plays
// without naming a position still plays (ppq is then empty).
struct HostPosition
{
    bool given = false; // the host answered with a position at all
    bool playing = false;
    std::optional<double> bpm;
    std::optional<double> ppq;
    std::optional<double> lastBarStartPpq;
    std::optional<juce::AudioPlayHead::TimeSignature> timeSignature;
};

// Audio thread; no allocation. A null play head reads as no position.
HostPosition readHostPosition (juce::AudioPlayHead* playHead);
} // namespace tolvane::platform
