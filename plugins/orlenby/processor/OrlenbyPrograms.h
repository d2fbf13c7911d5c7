#pragma once

#include <juce_core/juce_core.h>

#include <array>

// One factory program: the seven stage amounts; applying it sets the three mixes to 100.
struct FactoryProgram
{
    const char* category;
    const char* name;
    float tone, drive, comp, chorus, doubleAmount, slap, space;
};

inline constexpr int numFactoryPrograms = 26;

extern const std::array<FactoryProgram, numFactoryPrograms> factoryPrograms;

// The sub-menu order of the categories.
inline constexpr std::array<const char*, 5> programCategories { "Vocals", "Guitar", "Bass", "Drums", "Keys" };

// One entry of the combined list of factory programs and user files.
struct PresetEntry
{
    juce::String name;
    int program = -1; // 0 to 25, or -1 for a user file
    juce::File file;  // empty for a factory program
    juce::String category;
};
