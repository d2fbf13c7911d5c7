#pragma once

#include <cstdint>

namespace dravik::dsp
{
// One MIDI key as received (before transposition). The processor writes held, sustained, note
// and bassKey at key-down; the engine owns the rest.
struct KeySlot
{
    bool held = false;      // down, or kept down only by the sustain pedal
    bool sustained = false; // released while the pedal was down
    bool bassKey = false;   // below the split point when it went down
    bool latched = false;   // part of the paraphonic chord that is releasing
    std::int32_t note = 60; // sounding note: key plus transpose, 0..127
    float stringsLevel = 0.0f;
    float paraLevel = 0.0f;
    float paraTarget = 0.0f;
    std::int32_t releaseCountdown = 0; // samples the key stays in the paraphonic chord after release
};
} // namespace dravik::dsp
