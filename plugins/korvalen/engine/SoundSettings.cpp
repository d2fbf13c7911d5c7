/*
 * Links text parameter ids and module numbers to the members of SoundSettings. Module switches are
 * reached by number through a switch statement, while continuous and stepped values are reached
 * through tables pairing an id with a member pointer. setSoundSetting joins these routes: it tries
 * the switch ids first, then the continuous table, then the stepped one, and converts the incoming
 * double to suit the match.
 */
#include "plugins/korvalen/engine/SoundSettings.h"

namespace krvn
{

namespace
{
// The position is the module number, so the order must agree with moduleNames and with the cases
// in moduleOn.
constexpr const char* moduleOnIds[8] = { "tapeOn", "squashOn", "phaseOn", "filterOn",
                                         "echoOn", "spaceOn",  "panOn",   "rotorOn" };
constexpr const char* moduleNames[8] = { "Tape", "Squash", "Phase", "Filter", "Echo", "Space", "Pan", "Rotor" };

// Keeps table lookups in bounds: -1 becomes 0 and 9 becomes 7.
int clampModule (int moduleNumber) noexcept { return juce::jlimit (0, 7, moduleNumber); }
} // namespace

bool& SoundSettings::moduleOn (int moduleNumber) noexcept
{
    switch (clampModule (moduleNumber))
    {
        case 0: return tapeOn;
        case 1: return squashOn;
        case 2: return phaseOn;
        case 3: return filterOn;
        case 4: return echoOn;
        case 5: return spaceOn;
        case 6: return panOn;
        // After clamping only 7 is left to land here, and a default gives every path a reference
        // to return.
        default: return rotorOn;
    }
}

bool SoundSettings::isModuleOn (int moduleNumber) const noexcept
{
    // The cast lets the const getter share the switch above; the flag is only read and returned by
    // value, so the object stays unchanged.
    return const_cast<SoundSettings*> (this)->moduleOn (moduleNumber);
}

const std::array<ContinuousSettingField, 15>& getContinuousSettingFields()
{
    // Built on the first call and kept until the program ends, so pointers to entries handed out
    // by the find function stay valid. A new entry also needs the array size raised here and in
    // the return type.
    static const std::array<ContinuousSettingField, 15> fields { {
        { "tapeDrive", &SoundSettings::tapeDrive },
        { "tapeWear", &SoundSettings::tapeWear },
        { "squashAmount", &SoundSettings::squashAmount },
        { "squashPump", &SoundSettings::squashPump },
        { "phaseDepth", &SoundSettings::phaseDepth },
        { "filterFreq", &SoundSettings::filterFreq },
        { "filterMove", &SoundSettings::filterMove },
        { "echoRepeats", &SoundSettings::echoRepeats },
        { "spaceSize", &SoundSettings::spaceSize },
        { "spaceMix", &SoundSettings::spaceMix },
        { "panWidth", &SoundSettings::panWidth },
        { "rotorDrive", &SoundSettings::rotorDrive },
        { "rotorBalance", &SoundSettings::rotorBalance },
        { "kaputt", &SoundSettings::kaputt },
        { "mix", &SoundSettings::mix },
    } };
    return fields;
}

const std::array<SteppedSettingField, 14>& getSteppedSettingFields()
{
    static const std::array<SteppedSettingField, 14> fields { {
        { "tapeAge", &SoundSettings::tapeAge },
        { "squashType", &SoundSettings::squashType },
        { "phaseRate", &SoundSettings::phaseRate },
        { "phaseType", &SoundSettings::phaseType },
        { "filterRate", &SoundSettings::filterRate },
        { "filterType", &SoundSettings::filterType },
        { "echoTime", &SoundSettings::echoTime },
        { "echoStereo", &SoundSettings::echoStereo },
        { "spaceType", &SoundSettings::spaceType },
        { "panRate", &SoundSettings::panRate },
        { "panShape", &SoundSettings::panShape },
        { "rotorSpeed", &SoundSettings::rotorSpeed },
        { "accidents", &SoundSettings::accidents },
        { "order", &SoundSettings::order },
    } };
    return fields;
}

const char* getModuleOnParameterId (int moduleNumber) noexcept { return moduleOnIds[clampModule (moduleNumber)]; }

const char* getModuleName (int moduleNumber) noexcept { return moduleNames[clampModule (moduleNumber)]; }

const ContinuousSettingField* findContinuousSettingField (const juce::String& id)
{
    for (auto& entry : getContinuousSettingFields())
        if (id == entry.id)
            return &entry;
    return nullptr;
}

const SteppedSettingField* findSteppedSettingField (const juce::String& id)
{
    for (auto& entry : getSteppedSettingFields())
        if (id == entry.id)
            return &entry;
    return nullptr;
}

// An id found in none of the three groups leaves the settings untouched.
void setSoundSetting (SoundSettings& settings, const juce::String& id, double value)
{
    for (int m = 0; m < 8; ++m)
    {
        if (id == moduleOnIds[m])
        {
            // Strictly above one half counts as on, so 0.5 itself is off.
            settings.moduleOn (m) = value > 0.5;
            return;
        }
    }

    // Continuous values are narrowed to float, stepped ones go to the nearest integer: 2.6 is
    // stored as 3.
    if (auto* f = findContinuousSettingField (id))
        settings.*(f->field) = (float) value;
    else if (auto* s = findSteppedSettingField (id))
        settings.*(s->field) = juce::roundToInt (value);
}

} // namespace krvn
