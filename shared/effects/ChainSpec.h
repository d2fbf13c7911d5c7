#pragma once

#include "shared/effects/EffectSpec.h"

namespace brnx
{

constexpr int maxChainSlots = 6;

// A rack engine owns this many instances of each effect type, and an instance is never shared
// between slots.
constexpr int maxSlotsPerType = 2;

// Drops the slots of a type beyond maxSlotsPerType, keeping the first ones in order and closing
// up the rest; returns the new count. typeOf gives a slot's type, already within 0..15.
template <typename Slot, typename TypeOf>
int keepSlotsEachTypeCanPlay (Slot* slots, int count, TypeOf typeOf)
{
    int kept = 0;
    int perType[numEffectTypes] = {};
    for (int i = 0; i < count; ++i)
    {
        const int type = typeOf (slots[i]);
        if (perType[type]++ < maxSlotsPerType)
            slots[kept++] = slots[i];
    }
    return kept;
}

// What one slot of a chain plays.
struct ChainSlot
{
    int type = 0;
    int variant = 0;
    float values[4] = { 0.0f, 0.0f, 0.0f, 0.0f }; // knob values 0..1
    bool bypassed = false;
};

// The engine-side description of a chain: a plain value, made on the stack and copied. A roll
// plan is one too (it also sets hue and spread); the engines ignore hue, spread, heat and seed.
struct ChainSpec
{
    int count = 0;
    ChainSlot slots[maxChainSlots] = {};
    float hue = 0.0f;
    float spread = 0.0f;
    float heat = 0.0f;
    int seed = 0;
};

// Sum of the slots' roll costs / 9, clamped to 0..1: how busy a chain is.
float chainComplexity (const ChainSpec& chainSpec);

} // namespace brnx
