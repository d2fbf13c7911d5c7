#pragma once

#include <juce_core/juce_core.h>

// Where Brannix Morvel keeps its preset files, and the one-time move from the older folder under
// the music folder. Message thread (the move is guarded to run once per loaded module).
namespace morvel
{

const juce::String presetExtension = ".morvel";

// <app data>/Tolvane/Brannix Morvel/Presets; empty when the system reports no app-data folder.
juce::File getUserPresetFolder();

// <music>/Tolvane/Brannix Morvel/Presets; empty without a music folder.
juce::File getLegacyPresetFolder();

// The preset folder after the one-time move has run (at most once per module).
juce::File presetFolderAfterMigration();

// The ".morvel" files directly in the preset folder, in natural order; none without a folder.
juce::Array<juce::File> listPresetFiles();

bool comparePresetFileNames (const juce::File& a, const juce::File& b);

// Moves each ".morvel" file whose name is free in `to`; returns how many moved.
int movePresetFiles (const juce::File& from, const juce::File& to);

// Deletes the folder only when nothing but ".DS_Store" files are in it (or it is empty).
bool deleteFolderIfOnlyJunk (const juce::File& folder);

void migrateLegacyPresetFolder();

} // namespace morvel
