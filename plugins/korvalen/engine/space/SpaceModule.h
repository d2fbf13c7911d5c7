#pragma once

#include "plugins/korvalen/engine/dsp/DelayLine.h"
#include "plugins/korvalen/engine/dsp/KindFade.h"
#include "plugins/korvalen/engine/dsp/Memo.h"
#include "plugins/korvalen/engine/dsp/ModuleBase.h"
#include "plugins/korvalen/engine/dsp/ModuleContext.h"
#include "plugins/korvalen/engine/dsp/OnePole.h"
#include "plugins/korvalen/engine/space/ReverbTank.h"
#include "plugins/korvalen/engine/SoundSettings.h"

namespace krvn::dsp
{

// Box, chamber and plate reverb, each an eight-line tank, cross-faded by kind. Like the echo it
// adds to the signal and keeps running until its tail has decayed.
class SpaceModule : public ModuleBase
{
public:
    static float decaySeconds (float size, float kaputt) noexcept;

    // Audio thread (the host's prepare call): the only call that allocates.
    void prepare (double newSampleRate);
    void reset();
    // reset() whose lines `clearing` zeroes: while asleep, or when its chain falls asleep.
    void resetSpread();
    // count 1..32 samples in place.
    void process (float* left, float* right, int count, const ModuleContext& context,
                  const SoundSettings& settings, float weightStart, float weightEnd);

    // The tail's power as of the sub-block before the last: the last one's powers are taken in
    // at the start of the next (see pendingPowers), or before the module decides to sleep.
    float getEnergy() const noexcept { return energy; }
    const ReverbTank& getTank (int kind) const noexcept { return tanks[kind]; }
    const KindFade& getKindFade() const noexcept { return fade; }

private:
    // decaySeconds in two steps, so that the power of the size can be kept while the size stands.
    static double sizePower (float size) noexcept;
    static float decayFromPower (double power, float kaputt) noexcept;

    DelayLine earlyLine;
    int earlyTaps[2][2][4] {}; // [box, chamber][left, right][tap]
    int longestEarlyTap = 1;
    OnePole lowTracker;        // 120 Hz: early line and box / chamber input
    OnePole plateLowTracker;   // 150 Hz: plate input
    ReverbTank tanks[3];
    KindFade fade;
    // Takes the last sub-block's powers into the energy.
    void settleEnergy() noexcept;

    float energy = 0.0f;
    float energyCoefficient = 0.0f;
    // The energy's recursion waits on every step before it and on the whole sub-block's output,
    // so at the end of a sub-block nothing is left to run beside it; at the start of the next it
    // runs beside the input filters' recursion. The powers wait here until then.
    float pendingPowers[ReverbTank::maxBlock] {};
    int pendingPowerCount = 0;
    Memo<double> sizePowers; // by size
};

} // namespace krvn::dsp
