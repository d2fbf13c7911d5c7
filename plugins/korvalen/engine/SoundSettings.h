#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace krvn
{

// One sound as the engine, the blend and the editor's morph view hold it. Fields are named after
// the parameter IDs; a plain fixed-size record so that copying it on the audio thread costs nothing.
struct SoundSettings
{
    bool tapeOn = true;
    bool squashOn = true;
    bool phaseOn = true;
    bool filterOn = false;
    bool echoOn = true;
    bool spaceOn = true;
    bool panOn = true;
    bool rotorOn = false;
    int solo = -1; // soloed module number, -1 for none (not a parameter)
    float tapeDrive = 0.35f;
    float tapeWear = 0.3f;
    int tapeAge = 1;
    float squashAmount = 0.4f;
    float squashPump = 0.4f;
    int squashType = 1;
    float phaseDepth = 0.5f;
    int phaseRate = 3;
    int phaseType = 0;
    float filterFreq = 0.5f;
    float filterMove = 0.5f;
    int filterRate = 4;
    int filterType = 1;
    int echoTime = 6;
    int echoStereo = 0;
    float echoRepeats = 0.35f;
    float spaceSize = 0.5f;
    float spaceMix = 0.3f;
    int spaceType = 1;
    float panWidth = 0.5f;
    int panRate = 4;
    int panShape = 0;
    int rotorSpeed = 0;
    float rotorDrive = 0.3f;
    float rotorBalance = 0.0f;
    float kaputt = 0.15f;
    bool kick = false;
    int accidents = 0;
    int order = 0; // chain-order index; the record starts at 0 while the parameter starts at 138
    float mix = 1.0f;
    float output = 0.0f; // dB
    float input = 0.0f;  // dB
    float morph = 0.0f;
    bool morphAuto = false;
    int morphShape = 0;
    bool mixMorph = false;
    bool outLimit = true;
    bool outMatch = false;
    bool mono = false; // mono-listen switch (not a parameter)
    int morphSync = 0;
    int morphBars = 2;
    float morphSeconds = 2.0f;

    bool& moduleOn (int moduleNumber) noexcept;
    bool isModuleOn (int moduleNumber) const noexcept;
};

struct ContinuousSettingField
{
    const char* id;
    float SoundSettings::*field;
};

struct SteppedSettingField
{
    const char* id;
    int SoundSettings::*field;
};

// The 15 float fields of a sound, in table order.
const std::array<ContinuousSettingField, 15>& getContinuousSettingFields();
// The 14 int fields of a sound, in table order.
const std::array<SteppedSettingField, 14>& getSteppedSettingFields();

// The on-switch ID of a module; the number is clamped to 0..7.
const char* getModuleOnParameterId (int moduleNumber) noexcept;

// The module name used in texts ("Tape" .. "Rotor"); the number is clamped to 0..7.
const char* getModuleName (int moduleNumber) noexcept;

// On-switch IDs set their flag (> 0.5), continuous IDs their float, stepped IDs their int (rounded
// to nearest, ties to even); any other ID changes nothing. Any thread.
void setSoundSetting (SoundSettings& settings, const juce::String& id, double value);

// Looks a float or int field up by ID; nullptr when the ID is not in that table.
const ContinuousSettingField* findContinuousSettingField (const juce::String& id);
const SteppedSettingField* findSteppedSettingField (const juce::String& id);

} // namespace krvn
