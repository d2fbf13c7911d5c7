#pragma once

#include "plugins/korvalen/engine/SoundSettings.h"

#include <array>

namespace krvn
{

// The fields each module reads: up to two continuous and up to two stepped ones.
struct ModuleFields
{
    int numContinuous = 0;
    std::array<float SoundSettings::*, 2> continuous {};
    int numStepped = 0;
    std::array<int SoundSettings::*, 2> stepped {};
};

// The row of a module; the number is clamped to 0..7.
const ModuleFields& getModuleFields (int moduleNumber);

struct ModuleValueRange
{
    const char* id;
    float SoundSettings::*field;
    float minimum;
    float maximum;
};

// The 13 continuous module values; jitter, readout and ghost knobs walk them in this order.
inline constexpr std::array<ModuleValueRange, 13> moduleValueRanges { {
    { "tapeDrive", &SoundSettings::tapeDrive, 0.0f, 1.0f },
    { "tapeWear", &SoundSettings::tapeWear, 0.0f, 1.0f },
    { "squashAmount", &SoundSettings::squashAmount, 0.0f, 1.0f },
    { "squashPump", &SoundSettings::squashPump, 0.0f, 1.0f },
    { "phaseDepth", &SoundSettings::phaseDepth, 0.0f, 1.0f },
    { "filterFreq", &SoundSettings::filterFreq, 0.0f, 1.0f },
    { "filterMove", &SoundSettings::filterMove, -1.0f, 1.0f },
    { "echoRepeats", &SoundSettings::echoRepeats, 0.0f, 1.0f },
    { "spaceSize", &SoundSettings::spaceSize, 0.0f, 1.0f },
    { "spaceMix", &SoundSettings::spaceMix, 0.0f, 1.0f },
    { "panWidth", &SoundSettings::panWidth, 0.0f, 1.0f },
    { "rotorDrive", &SoundSettings::rotorDrive, 0.0f, 1.0f },
    { "rotorBalance", &SoundSettings::rotorBalance, -1.0f, 1.0f },
} };

} // namespace krvn

namespace krvn::dsp
{

// Two blended records at once: both carry the interpolated continuous values and module weights;
// outEdited keeps the edited sound's stepped values, outOther takes the other's. x is the other
// sound's weight. Returns true when the two chains would play differently. Any thread, no allocation.
bool blendSettings (const SoundSettings& edited, const SoundSettings& other, float x, float* weights,
                    SoundSettings& outEdited, SoundSettings& outOther) noexcept;

// The inputs of the last blend. The blend is a function of the two sounds and the weight alone,
// and they stand still for most sub-blocks: while they are the same to the bit, the last result
// serves again.
class BlendInputs
{
public:
    // False (and the inputs taken as the new ones) unless they are the last ones to the bit.
    bool unchanged (const SoundSettings& edited, const SoundSettings& other, float x) noexcept;
    // The next call reports a change whatever it is given.
    void forget() noexcept { known = false; }

private:
    SoundSettings lastEdited, lastOther;
    float lastX = 0.0f;
    bool known = false;
};

// The blended record of the sound nearer to x.
SoundSettings blendToNearest (const SoundSettings& edited, const SoundSettings& other, float x, float* weights) noexcept;

} // namespace krvn::dsp
