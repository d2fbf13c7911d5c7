/*
 * Holds the factory presets and the description of the Halvesk product that the shared preset code
 * works from. The description carries a pointer to the function that returns the presets, and the
 * two functions at the end pass it on to find the user's own preset files.
 */
#include "plugins/halvesk/processor/HalveskPresets.h"

#include "plugins/halvesk/processor/HalveskProcessor.h"
#include "plugins/wendrick/processor/TapePresetFiles.h"

// The order is part of the contract: a preset's place is its program number, and the menu uses
// that number plus one. Tape Phasing, fourth in the list, is program 3 and item 4, so a preset
// inserted above it would shift both. Names that start with "Pro: " go under the menu's Pro
// heading, and each of those presets also sets mode to 1. The six before them leave mode out.
const std::vector<FactoryPreset>& getFactoryPresets()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Values are in the parameters' own units, not 0 to 1: varispeed 18 is 18 ms and mode 1
    // is Pro. In the through-zero preset both decks are delayed by 1.6 ms, so their offset starts
    // from 1.6 - 1.6 = 0.
    static const std::vector<FactoryPreset> presets {
        { "Classic ADT",
          { { "varispeed", 18.0f }, { "movement", 40.0f }, { "b_drive", 20.0f }, { "b_level", -2.0f }, { "b_highcut", 15000.0f } } },
        { "Wide Double",
          { { "varispeed", 24.0f }, { "movement", 50.0f }, { "a_pan", -100.0f }, { "b_pan", 100.0f }, { "b_drive", 20.0f },
            { "b_highcut", 15000.0f } } },
        { "Subtle Double",
          { { "varispeed", 9.0f }, { "movement", 25.0f }, { "b_drive", 10.0f }, { "b_level", -6.0f }, { "b_highcut", 15000.0f } } },
        { "Tape Phasing", { { "varispeed", 1.0f }, { "movement", 65.0f }, { "b_invert", 1.0f }, { "b_highcut", 15000.0f } } },
        { "Driven Slap",
          { { "varispeed", 40.0f }, { "movement", 30.0f }, { "a_drive", 25.0f }, { "a_pan", -20.0f }, { "b_drive", 55.0f },
            { "b_level", -4.0f }, { "b_pan", 40.0f }, { "b_highcut", 15000.0f } } },
        { "Random Wobble",
          { { "varispeed", 14.0f }, { "movement", 45.0f }, { "b_shape", 2.0f }, { "b_drive", 20.0f }, { "a_pan", -60.0f },
            { "b_pan", 60.0f }, { "spread", 30.0f }, { "b_highcut", 15000.0f } } },
        { "Pro: Classic Double",
          { { "mode", 1.0f }, { "b_delay", 18.0f }, { "b_rate", 0.8f }, { "b_depth", 1.0f }, { "b_wow", 20.0f },
            { "b_flutter", 15.0f }, { "b_drive", 15.0f }, { "b_highcut", 12000.0f }, { "b_lowcut", 60.0f }, { "b_level", -2.0f } } },
        { "Pro: Split Left/Right",
          { { "mode", 1.0f }, { "a_pan", -80.0f }, { "b_delay", 20.0f }, { "b_rate", 0.7f }, { "b_depth", 1.2f },
            { "b_wow", 25.0f }, { "b_flutter", 15.0f }, { "b_drive", 15.0f }, { "b_highcut", 12000.0f }, { "b_lowcut", 60.0f },
            { "b_pan", 80.0f } } },
        { "Pro: Subtle Thickener",
          { { "mode", 1.0f }, { "b_delay", 11.0f }, { "b_rate", 0.45f }, { "b_depth", 0.4f }, { "b_wow", 10.0f },
            { "b_flutter", 10.0f }, { "b_drive", 10.0f }, { "b_highcut", 14000.0f }, { "b_lowcut", 80.0f }, { "b_level", -6.0f } } },
        { "Pro: Psychedelic Split",
          { { "mode", 1.0f }, { "a_pan", -100.0f }, { "b_delay", 55.0f }, { "b_rate", 0.3f }, { "b_depth", 2.5f },
            { "b_wow", 45.0f }, { "b_flutter", 25.0f }, { "b_drive", 25.0f }, { "b_highcut", 9000.0f }, { "b_lowcut", 90.0f },
            { "b_pan", 100.0f }, { "spread", 40.0f } } },
        { "Pro: Tape Flange (Through Zero)",
          { { "mode", 1.0f }, { "a_delay", 1.6f }, { "b_delay", 1.6f }, { "b_rate", 0.12f }, { "b_depth", 1.7f }, { "b_wow", 0.0f },
            { "b_flutter", 0.0f }, { "b_drive", 10.0f }, { "b_highcut", 16000.0f }, { "b_lowcut", 20.0f }, { "b_level", 0.0f } } },
        { "Pro: Slapback Double",
          { { "mode", 1.0f }, { "a_pan", -15.0f }, { "b_delay", 95.0f }, { "b_rate", 0.5f }, { "b_depth", 0.6f },
            { "b_wow", 20.0f }, { "b_flutter", 20.0f }, { "b_drive", 35.0f }, { "b_highcut", 7000.0f }, { "b_lowcut", 120.0f },
            { "b_level", -5.0f }, { "b_pan", 35.0f } } },
        { "Pro: Double Only (Send)",
          { { "mode", 1.0f }, { "a_mute", 1.0f }, { "b_delay", 18.0f }, { "b_rate", 0.8f }, { "b_depth", 1.0f },
            { "b_wow", 20.0f }, { "b_flutter", 15.0f }, { "b_drive", 15.0f }, { "b_highcut", 12000.0f }, { "b_lowcut", 60.0f } } },
        { "Pro: Init (A clean, B off)", { { "mode", 1.0f }, { "b_mute", 1.0f }, { "b_delay", 18.0f } } },
    };
    return presets;
}

const TapeProduct& HalveskProcessor::product()
{
    // Saved presets get the ending given here, as in Lead Vox.hlvpreset. The factory presets are
    // passed as a function, so creating the product does not build the list yet.
    static const TapeProduct halvesk { "Halvesk", "HalveskState", "HalveskPreset", ".hlvpreset", "1.1.0", getFactoryPresets };
    return halvesk;
}

juce::File getUserPresetFolder()
{
    // Calls the overload that takes a product, so callers here need not name Halvesk's.
    return getUserPresetFolder (HalveskProcessor::product());
}

juce::Array<juce::File> getUserPresetFiles()
{
    return getUserPresetFiles (HalveskProcessor::product());
}
