#pragma once

#include <cstdint>

namespace krvn::dsp
{

// What the engine knows about one sub-block that the modules need: the song clock, the sound's
// kaputt amount and the state of the current accident or kick. Filled once per sub-block; each
// module gets a copy whose accident intensity is scaled by that module's share.
struct ModuleContext
{
    double beatPosition = 0.0;      // quarter-note beats
    double seconds = 0.0;           // beatPosition x 60 / tempo
    float tempo = 120.0f;           // bpm, 120 when the host reports 1 or less
    float beatsPerBar = 4.0f;
    float kaputt = 0.0f;            // 0..1
    float accidentIntensity = 0.0f; // 0..1, already scaled by the module's share
    std::uint8_t eventBegan = 0;
    std::uint8_t firstKickHit = 0;
    std::uint8_t repeatedKickHit = 0; // read by the engine only
    int eventNumber = 0;            // key for the modules' random draws
    int seed = 1;
    float shakeLevel = 0.0f;        // 0..1
    float accidentTime = 1.0e9f;    // seconds since the current accident began
    int tapeAccidentKind = 0;       // 0 drag, 1 swoop up, 2 warble
    float accidentDepth = 1.0f;
};

} // namespace krvn::dsp
