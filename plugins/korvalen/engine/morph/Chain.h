#pragma once

#include "plugins/korvalen/engine/morph/ChainOrder.h"
#include "plugins/korvalen/engine/echo/EchoModule.h"
#include "plugins/korvalen/engine/filter/FilterModule.h"
#include "plugins/korvalen/engine/dsp/ModuleContext.h"
#include "plugins/korvalen/engine/pan/PanModule.h"
#include "plugins/korvalen/engine/phase/PhaseModule.h"
#include "plugins/korvalen/engine/rotor/RotorModule.h"
#include "plugins/korvalen/engine/space/SpaceModule.h"
#include "plugins/korvalen/engine/squash/SquashModule.h"
#include "plugins/korvalen/engine/tape/TapeModule.h"

#include <array>

namespace krvn::dsp
{

// One sound's signal path: the eight modules run in the sound's order, each faded in and out by a
// smoothed weight. The engine drives the order fade and the weights; audio thread only.
class Chain
{
public:
    Chain();
    Chain (const Chain&) = delete;
    Chain& operator= (const Chain&) = delete;

    void prepare (double sampleRate);
    void reset();
    // reset() for a chain that falls silent while audio runs: its modules queue their lines on
    // their `clearing`, which stepClearing works off a slice per sub-block; finishClearing takes
    // the rest at once, before the chain runs again.
    void fallAsleep();
    void stepClearing() noexcept;
    void finishClearing() noexcept;

    void processModule (int moduleNumber, float* left, float* right, int count, const ModuleContext& context,
                        const SoundSettings& settings, float weightStart, float weightEnd);
    // Whether two chains' modules of this number can run side by side (processModulePair).
    static bool runsInPairs (int moduleNumber) noexcept;
    // Module moduleNumber of chains a and b (different chains) over sub-blocks of the same count:
    // the samples and states of a.processModule and b.processModule.
    static void processModulePair (int moduleNumber, Chain& a, const ModuleRun& runA, Chain& b, const ModuleRun& runB, int count,
                                   const ModuleContext& context);

    // The order fade of one sub-block: given the wanted order index (swap applied) and the settings'
    // own order, moves orderFade and reports f0/f1. Switches the order when the fade reaches 0.
    struct FadeStep
    {
        float start = 1.0f;
        float end = 1.0f;
        bool switchOrder = false;
    };
    FadeStep beginOrderStep (int wantedIndex, int settingsOrder, int count, double sampleRate) noexcept;
    void finishOrderStep (const FadeStep& step, int wantedIndex, int settingsOrder, int latency) noexcept;

    ModuleBase& module (int moduleNumber) noexcept { return *modules[(size_t) juce::jlimit (0, 7, moduleNumber)]; }
    const ModuleBase& module (int moduleNumber) const noexcept { return *modules[(size_t) juce::jlimit (0, 7, moduleNumber)]; }

    TapeModule tape;
    SquashModule squash;
    PhaseModule phase;
    FilterModule filter;
    EchoModule echo;
    SpaceModule space;
    PanModule pan;
    RotorModule rotor;

    std::array<ModuleBase*, 8> modules {};
    std::array<int, 8> order { 0, 1, 2, 3, 4, 5, 6, 7 };
    int currentOrderIndex = -1;
    float orderFade = 1.0f;
    int holdOff = 0;
    int lastSettingsOrder = -1;
    bool slowFade = false;
    bool asleep = true;

private:
    void markAsleep() noexcept;
};

} // namespace krvn::dsp
