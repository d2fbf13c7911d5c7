/*
 * Owns the eight modules of one sound, dispatches to them by number and fades the chain out and in
 * around a change of their order. For each sub-block beginOrderStep comes before the modules and
 * finishOrderStep after them, so the sub-block that reaches zero still runs wholly in the old
 * order. A chain that falls asleep leaves its long lines to be zeroed in slices, and
 * finishClearing must have run before it processes again.
 */
#include "plugins/korvalen/engine/morph/Chain.h"

#include <algorithm>

namespace krvn::dsp
{

// The table follows the numbers of ModuleId, since module() and the decoded orders index it with
// them.
Chain::Chain()
    : modules { &tape, &squash, &phase, &filter, &echo, &space, &pan, &rotor }
{
}

void Chain::prepare (double sampleRate)
{
    modules = { &tape, &squash, &phase, &filter, &echo, &space, &pan, &rotor };
    tape.prepare (sampleRate);
    squash.prepare (sampleRate);
    phase.prepare (sampleRate);
    filter.prepare (sampleRate);
    echo.prepare (sampleRate);
    space.prepare (sampleRate);
    pan.prepare (sampleRate);
    rotor.prepare (sampleRate);
}

void Chain::reset()
{
    tape.reset();
    squash.reset();
    phase.reset();
    filter.reset();
    echo.reset();
    space.reset();
    pan.reset();
    rotor.reset();
    markAsleep();
}

void Chain::fallAsleep()
{
    tape.resetSpread();
    squash.reset();
    phase.reset();
    filter.reset();
    echo.resetSpread();
    space.resetSpread();
    pan.reset();
    rotor.resetSpread();
    markAsleep();
}

void Chain::markAsleep() noexcept
{
    for (auto* m : modules)
        m->asleep = true;
    orderFade = 1.0f;
    holdOff = 0;
    slowFade = false;
    asleep = true;
}

void Chain::stepClearing() noexcept
{
    auto budget = SpreadClear::floatsPerStep;
    // One budget serves the whole chain: what a module's step returns goes on to the next pending
    // one, and at 0 the rest waits for the next call.
    for (auto* m : modules)
        if (m->clearing.isPending() && (budget = m->clearing.step (budget)) == 0)
            return;
}

void Chain::finishClearing() noexcept
{
    for (auto* m : modules)
        m->clearing.finish();
}

void Chain::processModule (int moduleNumber, float* left, float* right, int count, const ModuleContext& context,
                           const SoundSettings& settings, float weightStart, float weightEnd)
{
    switch (moduleNumber)
    {
        case tapeModule: tape.process (left, right, count, context, settings, weightStart, weightEnd); break;
        case squashModule: squash.process (left, right, count, context, settings, weightStart, weightEnd); break;
        case phaseModule: phase.process (left, right, count, context, settings, weightStart, weightEnd); break;
        case filterModule: filter.process (left, right, count, context, settings, weightStart, weightEnd); break;
        case echoModule: echo.process (left, right, count, context, settings, weightStart, weightEnd); break;
        case spaceModule: space.process (left, right, count, context, settings, weightStart, weightEnd); break;
        case panModule: pan.process (left, right, count, context, settings, weightStart, weightEnd); break;
        case rotorModule: rotor.process (left, right, count, context, settings, weightStart, weightEnd); break;
        default: break;
    }
}

// Has to agree with the branches of processModulePair, which runs a module without one for chain a
// and then for chain b.
bool Chain::runsInPairs (int moduleNumber) noexcept
{
    return moduleNumber == squashModule || moduleNumber == phaseModule || moduleNumber == filterModule;
}

void Chain::processModulePair (int moduleNumber, Chain& a, const ModuleRun& runA, Chain& b, const ModuleRun& runB, int count,
                               const ModuleContext& context)
{
    if (moduleNumber == phaseModule)
    {
        PhaseModule::processPair (a.phase, runA, b.phase, runB, count, context);
        return;
    }
    if (moduleNumber == squashModule)
    {
        SquashModule::processPair (a.squash, runA, b.squash, runB, count, context);
        return;
    }
    if (moduleNumber == filterModule)
    {
        FilterModule::processPair (a.filter, runA, b.filter, runB, count, context);
        return;
    }
    a.processModule (moduleNumber, runA.left, runA.right, count, context, runA.settings, runA.weightStart, runA.weightEnd);
    b.processModule (moduleNumber, runB.left, runB.right, count, context, runB.settings, runB.weightStart, runB.weightEnd);
}

// Falls while the wanted order differs from the current one, stays at 0 for the hold-off after the
// switch, then rises again. If the wanted order returns before the switch, the fade turns round
// from where it stands. A further change during the hold-off switches in that same sub-block, as
// the fade is already at 0.
Chain::FadeStep Chain::beginOrderStep (int wantedIndex, int settingsOrder, int count, double sampleRate) noexcept
{
    if (wantedIndex == currentOrderIndex)
        lastSettingsOrder = settingsOrder;
    else
        // A change of the wanted order while the settings' own order stands still comes from a
        // neighbour swap starting or ending: that one fades slowly.
        slowFade = settingsOrder == lastSettingsOrder;

    // A full fade takes 10 ms, or 250 ms for a swap: 32 samples at 48 kHz move it by 0.067 or
    // 0.0027. slowFade keeps its value once the orders agree, so the way in is as slow as the way
    // out.
    const float step = (float) count / (float) (sampleRate * (slowFade ? 0.25 : 0.01));

    FadeStep result;
    result.start = orderFade;
    if (wantedIndex != currentOrderIndex)
    {
        orderFade = std::max (0.0f, orderFade - step);
        result.switchOrder = orderFade <= 0.0f;
    }
    else if (holdOff > 0)
    {
        holdOff = std::max (0, holdOff - count);
    }
    else
    {
        orderFade = std::min (1.0f, orderFade + step);
    }
    result.end = orderFade;
    return result;
}

void Chain::finishOrderStep (const FadeStep& step, int wantedIndex, int settingsOrder, int latency) noexcept
{
    if (! step.switchOrder)
        return;
    decodeOrder (wantedIndex, order.data());
    lastSettingsOrder = settingsOrder;
    currentOrderIndex = wantedIndex;
    // Stays silent while what the old order left within the latency passes through, with 32
    // samples to spare.
    holdOff = latency + 32;
}

} // namespace krvn::dsp
