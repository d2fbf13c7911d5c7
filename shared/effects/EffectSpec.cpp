/*
 * Holds the constant table of effect numbers and turns knob positions into working values. A type
 * number picks a row through getEffectSpec; mapKnobValue takes one knob's range from that row and
 * interpolates along a straight or a geometric curve. The table is fixed at compile time, so calls
 * share no changing state and may come in any order.
 */
#include "shared/effects/EffectSpec.h"

#include <algorithm>
#include <cmath>

namespace brnx
{

namespace
{
constexpr bool lin = false;
constexpr bool ex = true;

// The row index is the type number, so moving or inserting a row would give stored types another
// effect's ranges. A range marked ex needs both ends above zero, since its curve divides by min.
constexpr EffectSpec effectSpecs[numEffectTypes] = {
    { "Drive", 0.0f, 2, 1, { { 6.0f, 30.0f, lin }, { 1200.0f, 9000.0f, ex }, { 0.0f, 0.35f, lin }, { 0.0f, 1.0f, lin } } },
    { "Crusher", 0.15f, 3, 1, { { 4.0f, 12.0f, lin }, { 1.0f, 12.0f, ex }, { 0.35f, 1.0f, lin }, { 0.0f, 1.0f, lin } } },
    { "Filter", 0.3f, 1, 3, { { 250.0f, 5000.0f, ex }, { 0.7f, 5.0f, ex }, { 0.08f, 5.0f, ex }, { 0.0f, 2.0f, lin } } },
    { "Mod", 0.5f, 1, 1, { { 1.0f, 22.0f, ex }, { 0.2f, 5.0f, ex }, { 0.05f, 2.5f, ex }, { -0.65f, 0.65f, lin } } },
    { "Tremolo", 0.6f, 1, 2, { { 1.0f, 9.0f, ex }, { 0.2f, 0.85f, lin }, { 0.0f, 1.0f, lin }, { 0.0f, 1.0f, lin } } },
    { "Delay", 0.8f, 2, 14, { { 0.1f, 0.82f, lin }, { 1500.0f, 8000.0f, ex }, { 0.25f, 0.55f, lin }, { 0.0f, 1.0f, lin } } },
    { "Reverb", 1.0f, 1, 1, { { 0.35f, 0.97f, lin }, { 0.15f, 0.8f, lin }, { 0.5f, 1.0f, lin }, { 0.2f, 0.55f, lin } } },
    { "Phaser", 0.5f, 1, 3, { { 0.05f, 4.0f, ex }, { 0.2f, 1.0f, lin }, { -0.7f, 0.8f, lin }, { 300.0f, 2000.0f, ex } } },
    { "Ringmod", 0.35f, 3, 2, { { 30.0f, 1800.0f, ex }, { 0.4f, 1.0f, lin }, { 0.0f, 1.0f, lin }, { 0.0f, 0.5f, lin } } },
    { "Pitch", 0.4f, 2, 4, { { 0.3f, 0.8f, lin }, { 25.0f, 80.0f, ex }, { 0.0f, 0.5f, lin }, { 0.0f, 15.0f, lin } } },
    { "Stutter", 0.7f, 2, 4, { { 0.15f, 0.7f, lin }, { 0.6f, 1.0f, lin }, { 0.3f, 0.85f, lin }, { 0.0f, 0.5f, lin } } },
    { "Tape", 0.55f, 1, 1, { { 0.0f, 2.5f, lin }, { 0.0f, 0.25f, lin }, { 0.0f, 12.0f, lin }, { 3000.0f, 14000.0f, ex } } },
    { "Comb", 0.25f, 2, 2, { { 60.0f, 1200.0f, ex }, { 0.3f, 0.93f, lin }, { 0.3f, 0.7f, lin }, { 0.0f, 1.0f, lin } } },
    { "Fold", 0.05f, 3, 1, { { 1.0f, 8.0f, ex }, { 0.0f, 0.6f, lin }, { 0.4f, 1.0f, lin }, { 2000.0f, 12000.0f, ex } } },
    { "Reverse", 0.8f, 2, 3, { { 0.3f, 0.7f, lin }, { 0.0f, 0.6f, lin }, { 1500.0f, 9000.0f, ex }, { 0.0f, 1.0f, lin } } },
    { "Shimmer", 0.95f, 2, 2, { { 0.6f, 0.98f, lin }, { 0.2f, 0.65f, lin }, { 0.25f, 0.6f, lin }, { 0.1f, 0.6f, lin } } },
};
} // namespace

const EffectSpec& getEffectSpec (int type)
{
    return effectSpecs[std::clamp (type, 0, numEffectTypes - 1)];
}

float mapKnobValue (int type, int knob, float v)
{
    const auto& range = getEffectSpec (type).knobs[std::clamp (knob, 0, numKnobs - 1)];
    // NaN is not clamped by std::clamp; treat it as the bottom of the range.
    v = std::isnan (v) ? 0.0f : std::clamp (v, 0.0f, 1.0f);

    // Equal knob steps multiply by equal ratios: 250 to 5000 at 0.5 gives 250 * sqrt (20), about
    // 1118, where the straight line would give 2625.
    if (range.exponential)
        return range.min * std::pow (range.max / range.min, v);

    // The ends may be zero or negative here: -0.65 to 0.65 at 0.5 gives 0.
    return range.min + (range.max - range.min) * v;
}

} // namespace brnx
