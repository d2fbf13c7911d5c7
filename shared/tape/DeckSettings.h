#pragma once

// Target settings of one tape deck, written by the owner as a whole record before each block.
struct DeckSettings
{
    float delayMs = 0.0f;
    float rateHz = 0.5f;
    float depthMs = 0.0f;
    float wow = 0.0f;
    float flutter = 0.0f;
    float drive = 0.0f;
    float lowCutHz = 20.0f;
    float highCutHz = 20000.0f;
    float levelDb = 0.0f;
    float pan = 0.0f;
    bool invert = false;
    bool mute = false;
    float spread = 0.0f;
    int shape = 0; // 0 Sine, 1 Triangle, 2 Random
};
