#pragma once

#include "plugins/korvalen/engine/SoundSettings.h"
#include "plugins/korvalen/engine/dsp/ModuleContext.h"

namespace krvn::dsp
{

// One chain's share of a module step that two chains' modules take side by side: its sub-block
// in place, its sound's settings and its module weight's ramp.
struct ModuleRun
{
    float* left;
    float* right;
    const SoundSettings& settings;
    float weightStart, weightEnd;
};

// The step of a module whose blocks two chains' copies can take side by side: each copy plans its
// block (false where it sleeps through it), and those awake render together, or one alone. The
// module gives a Plan, begin, and render over one or two copies.
template <typename Module>
struct SideBySide
{
    static void alone (Module& module, const ModuleRun& run, int count, const ModuleContext& context)
    {
        typename Module::Plan plan[1];
        if (module.begin (plan[0], count, context, run.settings, run.weightStart, run.weightEnd))
            Module::template render<1> ({ &module }, plan, { run }, count);
    }

    static void pair (Module& a, const ModuleRun& runA, Module& b, const ModuleRun& runB, int count, const ModuleContext& context)
    {
        typename Module::Plan plans[2];
        const bool awakeA = a.begin (plans[0], count, context, runA.settings, runA.weightStart, runA.weightEnd);
        const bool awakeB = b.begin (plans[1], count, context, runB.settings, runB.weightStart, runB.weightEnd);
        if (awakeA && awakeB)
            Module::template render<2> ({ &a, &b }, plans, { runA, runB }, count);
        else if (awakeA)
            Module::template render<1> ({ &a }, { plans[0] }, { runA }, count);
        else if (awakeB)
            Module::template render<1> ({ &b }, { plans[1] }, { runB }, count);
    }
};

} // namespace krvn::dsp
