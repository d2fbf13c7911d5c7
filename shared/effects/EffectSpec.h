#pragma once

namespace brnx
{

constexpr int numEffectTypes = 16;
constexpr int numKnobs = 4;

struct KnobRange
{
    float min;
    float max;
    bool exponential;
};

// The numbers of one effect type: chain position, roll cost, variants and knob ranges.
// Type numbers are stored in states and presets and never change.
struct EffectSpec
{
    const char* name;
    float position;
    int cost;
    int variantCount;
    KnobRange knobs[numKnobs];
};

// Negative types give row 0, types above 15 row 15.
const EffectSpec& getEffectSpec (int type);

// Turns a 0..1 knob value into the real value the effect uses (v clamped to 0..1).
float mapKnobValue (int type, int knob, float v);

} // namespace brnx
