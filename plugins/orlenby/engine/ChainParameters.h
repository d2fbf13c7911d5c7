#pragma once

// The ten stage values the processor hands the chain once per block.
struct ChainParameters
{
    float tone = 0.0f;         // -1 to 1
    float drive = 0.0f;        // 0 to 1
    float comp = 0.0f;         // 0 to 1
    float chorus = 0.0f;       // 0 to 1
    float doubleAmount = 0.0f; // 0 to 1
    float slap = 0.0f;         // 0 to 1
    float space = 0.0f;        // 0 to 1
    float compMix = 1.0f;      // 0 to 1
    float echoMix = 1.0f;      // 0 to 1
    float spaceMix = 1.0f;     // 0 to 1
};
