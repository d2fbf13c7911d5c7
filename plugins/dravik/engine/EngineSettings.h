#pragma once

#include <cstdint>

namespace dravik::dsp
{
// Every sound parameter of the instrument in engine units, copied from the parameters once per
// block. The initial values are what the parameters' defaults produce.
struct EngineSettings
{
    float violin = 0.8f;
    float viola = 0.6f;
    float cello = 0.5f;
    float stringBass = 0.4f;
    float stringsAttack = 0.2f;  // s
    float stringsRelease = 1.0f; // s

    float synthLevel = 0.0f;
    bool synthFourFoot = false;
    bool synthHollow = false;
    float cutoff = 0.55f;
    float resonance = 0.1f;
    float envAmount = 0.3f;
    float lfoRate = 4.0f; // Hz
    float lfoDepth = 0.0f;
    float attack = 0.01f; // s
    float decay = 0.6f;   // s
    float sustain = 0.7f;
    float release = 0.4f; // s
    bool multiTrigger = false;
    bool poly = false;
    bool synthChorus = false;

    float bassLevel = 0.3f;
    bool bassStaccato = false;

    std::int32_t splitKey = 48;
    float tuneCents = 0.0f;
    float masterGain = 0.63095734f; // -4 dB
    float panStrings = 0.0f;
    float panSynth = 0.0f;
    float panBass = 0.0f;
};
} // namespace dravik::dsp
