/*
 * Keeps the built-in programs as a constant table and turns an entry into a full rack on request.
 * Lookups by index clamp to the table, while the search by name reports a miss with -1. Each
 * request builds its own rack, so callers can edit the result without touching the table.
 */
#include "plugins/brannix_morvel/processor/FactoryPrograms.h"

#include <algorithm>

namespace morvel
{

namespace
{
// The part of a slot that a program defines, in the order used by the table: type, variant, then
// the four knob values from 0 to 1.
struct ProgramSlot
{
    int type;
    int variant;
    float values[4];
};

struct FactoryProgram
{
    const char* name;
    // The number of leading entries in slots that are in use. It has to match the entries written,
    // since the rest are zero-filled and would read as type 0.
    int count;
    ProgramSlot slots[maxSlots];
};

// Order matters, because the position in the table is the program index. Leaving out an entry
// would still compile, but with a null name at the end. No type should appear more than twice in a
// program, as in Octave Choir with its two slots of type 9, because sanitize drops a third.
constexpr FactoryProgram programs[numFactoryPrograms] = {
    { "Pedalboard", 4, { { 0, 0, { 0.35f, 0.55f, 0.2f, 0.3f } }, { 7, 1, { 0.25f, 0.6f, 0.55f, 0.45f } },
                         { 5, 3, { 0.35f, 0.5f, 0.45f, 0.3f } }, { 6, 0, { 0.55f, 0.5f, 0.8f, 0.35f } } } },
    { "Glass Cathedral", 4, { { 2, 2, { 0.3f, 0.2f, 0.1f, 0.15f } }, { 3, 0, { 0.6f, 0.4f, 0.2f, 0.5f } },
                              { 15, 0, { 0.75f, 0.55f, 0.65f, 0.4f } }, { 6, 0, { 0.85f, 0.4f, 1.0f, 0.5f } } } },
    { "Rust Belt", 4, { { 1, 0, { 0.5f, 0.35f, 0.6f, 0.5f } }, { 0, 0, { 0.6f, 0.4f, 0.5f, 0.7f } },
                        { 11, 0, { 0.6f, 0.4f, 0.5f, 0.3f } }, { 2, 0, { 0.55f, 0.3f, 0.15f, 0.2f } } } },
    { "Underwater", 4, { { 2, 0, { 0.25f, 0.55f, 0.12f, 0.6f } }, { 3, 0, { 0.7f, 0.7f, 0.15f, 0.55f } },
                         { 11, 0, { 0.8f, 0.2f, 0.2f, 0.2f } }, { 6, 0, { 0.7f, 0.7f, 0.8f, 0.5f } } } },
    { "Broken Radio", 4, { { 8, 1, { 0.35f, 0.4f, 0.5f, 0.3f } }, { 2, 1, { 0.55f, 0.6f, 0.3f, 0.4f } },
                           { 1, 0, { 0.45f, 0.55f, 0.5f, 0.5f } }, { 11, 0, { 0.5f, 0.9f, 0.6f, 0.15f } } } },
    { "Ghost Ping-Pong", 3, { { 14, 1, { 0.55f, 0.4f, 0.5f, 0.6f } }, { 5, 11, { 0.5f, 0.4f, 0.6f, 0.5f } },
                              { 15, 1, { 0.6f, 0.35f, 0.4f, 0.5f } } } },
    { "Octave Choir", 4, { { 9, 0, { 0.6f, 0.5f, 0.15f, 0.6f } }, { 9, 1, { 0.35f, 0.5f, 0.1f, 0.4f } },
                           { 3, 0, { 0.7f, 0.5f, 0.3f, 0.5f } }, { 6, 0, { 0.75f, 0.5f, 0.9f, 0.45f } } } },
    { "Stutter Machine", 4, { { 10, 1, { 0.6f, 0.5f, 0.6f, 0.3f } }, { 2, 2, { 0.35f, 0.5f, 0.4f, 0.5f } },
                              { 12, 0, { 0.45f, 0.4f, 0.4f, 0.3f } }, { 5, 1, { 0.3f, 0.6f, 0.35f, 0.5f } } } },
    { "Tremolo Sunset", 4, { { 4, 1, { 0.4f, 0.6f, 0.3f, 0.6f } }, { 11, 0, { 0.5f, 0.3f, 0.3f, 0.4f } },
                             { 5, 4, { 0.3f, 0.4f, 0.35f, 0.5f } }, { 6, 0, { 0.6f, 0.5f, 0.7f, 0.3f } } } },
    { "Carnage Kit", 6, { { 13, 0, { 0.8f, 0.6f, 0.8f, 0.5f } }, { 1, 0, { 0.2f, 0.8f, 0.9f, 0.5f } },
                          { 8, 1, { 0.7f, 0.8f, 0.8f, 0.5f } }, { 12, 1, { 0.6f, 0.9f, 0.7f, 0.8f } },
                          { 10, 0, { 0.8f, 0.7f, 0.8f, 0.5f } }, { 15, 0, { 0.9f, 0.8f, 0.7f, 0.3f } } } },
    { "Reverse Shimmer", 4, { { 0, 0, { 0.0f, 0.527578831f, 1.0f, 0.497874558f } },
                              { 14, 2, { 1.0f, 1.0f, 0.0f, 0.613660276f } },
                              { 5, 1, { 1.0f, 0.841893435f, 0.0342875384f, 1.0f } },
                              { 15, 0, { 0.5f, 0.5f, 0.5f, 0.5f } } } },
};

// An index below 0 gives the first program and one past the end gives the last, so a -1 from
// findFactoryProgram must be caught by the caller before it gets here.
const FactoryProgram& program (int index) { return programs[std::clamp (index, 0, numFactoryPrograms - 1)]; }
} // namespace

int getFactoryProgramCount() { return numFactoryPrograms; }

juce::String getFactoryProgramName (int index) { return program (index).name; }

RackState getFactoryProgramRack (int index)
{
    const auto& p = program (index);
    // Whatever the table does not set keeps its default: serial 0, mirror index -1, no locks,
    // mutes or solos, and heat 0.
    RackState rack;
    rack.numSlots = p.count;
    for (int i = 0; i < p.count; ++i)
    {
        rack.slots[i].type = p.slots[i].type;
        rack.slots[i].variant = p.slots[i].variant;
        std::copy (std::begin (p.slots[i].values), std::end (p.slots[i].values), rack.slots[i].values);
    }
    // Applies the same limits as for racks from outside, so a table entry with a variant or value
    // out of range is clamped.
    rack.sanitize();
    return rack;
}

int findFactoryProgram (const juce::String& name)
{
    if (name.isEmpty())
        return -1;
    // The comparison is exact, including upper and lower case, and the first match wins.
    for (int i = 0; i < numFactoryPrograms; ++i)
        if (name == juce::String (programs[i].name))
            return i;
    return -1;
}

} // namespace morvel
