#pragma once

#include "shared/effects/ChainSpec.h"

#include <juce_core/juce_core.h>

// The rack records and the primitives every rack edit is built from. Plain values: nothing here
// allocates or locks; the processor's live rack is only touched under its rack lock.
namespace morvel
{

constexpr int maxSlots = 6;
constexpr int minSlots = 3;

struct RackSlot
{
    int type = 6;
    int variant = 0;
    float values[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
    bool locked = false;
    bool knobLocks[4] = { false, false, false, false };
    int serial = 0;
    int mirrorIndex = -1;
    bool mute = false;
    bool solo = false;
};

struct RackState
{
    int numSlots = 0;
    RackSlot slots[maxSlots];
    float heat = 0.0f;
    int rollNumber = 0;
    int seed = 0;

    // For racks from outside: clamps counts, types, variants and values (not a number -> 0.5),
    // drops a third slot of a type (kept slots close up). May leave fewer than three slots.
    void sanitize();
};

struct MirrorLayout
{
    float angles[16] = {};
    int homeIndex[16] = {};
    int fallbackOrder[16] = {};
};

// A fresh slot of the type (not range-checked) with the next serial: variant 3 for Delay, knobs
// 0.5. nextSerial never hands out 0.
RackSlot makeSlot (int type, int& nextSerial);

int countType (const RackState& rack, int type);
bool canAddType (const RackState& rack, int type);
bool addSlotOfType (RackState& rack, int type, int& nextSerial);
bool removeSlotAt (RackState& rack, int pos);
bool moveSlotTo (RackState& rack, int from, int to);
bool canSetSlotType (const RackState& rack, int pos, int type);
bool replaceSlotType (RackState& rack, int pos, int type, int& nextSerial);
bool anyKnobLocked (const RackSlot& slot);
bool anySoloed (const RackState& rack);
bool isSlotAudible (const RackState& rack, int pos);
bool racksEqual (const RackState& a, const RackState& b);
bool sameStructure (const RackState& a, const RackState& b);

// 31 draws: the shared angle offset, then the home and fallback permutations.
MirrorLayout makeMirrorLayout (juce::Random& random);
void assignMirrorIndices (RackState& rack, const MirrorLayout& layout);

brnx::ChainSpec makeChainSpec (const RackState& rack);

} // namespace morvel
