#pragma once

#include <cstdint>

namespace krvn::dsp
{

// The part of the engine's event state that the accident and kick draws write.
struct AccidentState
{
    int tapeAccidentKind = 0;
    float accidentDepth = 1.0f;
    int accidentModule = -1;
    float accidentLevelTargets[8] {};
    double knockOutEnds[8] {}; // engine time in seconds
    int swapPosition = -1;
    double swapEnd = 0.0;
};

struct ScheduledAccident
{
    float strength = 0.0f;
    float progress = 0.0f;   // 0..1 through the event
    std::int64_t index = -1; // whole second in which the event's cell lies, -1 for none
};

// Accidents as a pure function of time and key: the strongest event alive at `seconds`.
ScheduledAccident findAccident (double seconds, float probability, float minLength, float maxLength,
                                std::uint32_t key);

// What a scheduled accident does: tape kind, depth, lead module and the per-module level targets.
void rollAccident (AccidentState& state, int event, int seed, float shake);

// The same for the first hit of a kick; only the salts differ.
void rollKickAccident (AccidentState& state, int event, int seed, float shake);

// Knock-outs and the neighbour swap of a kick hit; shake is the level after the hit, now the
// engine time in seconds.
void rollKickEvents (AccidentState& state, int event, bool repeated, int seed, float shake, double now);

} // namespace krvn::dsp
