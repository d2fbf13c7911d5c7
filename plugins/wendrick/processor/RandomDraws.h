#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

// The draws of the random-sound actions; every one is a single nextFloat of the generator, so
// the order of calls is part of the sound.
struct RandomDraws
{
    juce::Random& random;

    float u() { return random.nextFloat(); }
    float uniform (float a, float b) { return a + u() * (b - a); }
    float skewed (float a, float b, float k) { return a + std::pow (u(), k) * (b - a); }
    bool chance (float p) { return u() < p; }

    // The four-way delay character; the last range (longestRangeEnd) only in Pro mode.
    float baseDelay (bool easy, float longest, float longestRangeEnd);
    // A depth near the delay itself for short delays, else a gentle one.
    float modulationDepth (bool isShort, float delayMs);
    // Choice index of an oscillator shape: mostly Sine, then Triangle, then Random.
    int shape();
    float easyMovement (bool isShort);
    float easyTrim();
    float lowCut();
    float highCut();
};
