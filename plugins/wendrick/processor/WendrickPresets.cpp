/*
 * Holds the factory sounds and the descriptor through which the shared preset and state code
 * learns about this product. Sounds are lists of parameter IDs with values in plain units, and the
 * descriptor carries a pointer to the function that returns them. The two user preset functions
 * only bind that descriptor to the shared overloads. Both the table and the descriptor are
 * function-local statics, built on the first call and kept until the program ends, so references
 * to them can be held for a processor's whole life.
 */
#include "plugins/wendrick/processor/WendrickPresets.h"

#include "plugins/wendrick/processor/TapePresetFiles.h"
#include "plugins/wendrick/processor/WendrickProcessor.h"

const std::vector<FactoryPreset>& getFactoryPresets()
{
    // Entries without "mode" steer the tapes through varispeed, movement and offset; they leave
    // out each tape's delay, rate, depth, wow and flutter because getTapeDeckSettings replaces
    // those in Easy mode. Entries with "mode" at 1 set the tape values directly. Drive, level,
    // cuts, pan and shape are read from the tape parameters in both modes. Switches and choices
    // are written as floats: 1 turns a mute or invert on, and a shape is its index.
    static const std::vector<FactoryPreset> presets {
        { "Wide ADT",
          { { "varispeed", 18.0f }, { "movement", 40.0f }, { "offset", 50.0f }, { "l_drive", 20.0f }, { "r_drive", 20.0f },
            { "l_level", -3.0f }, { "r_level", -3.0f }, { "l_highcut", 15000.0f }, { "r_highcut", 15000.0f } } },
        { "Tight Stereo Double",
          { { "varispeed", 11.0f }, { "movement", 30.0f }, { "offset", 35.0f }, { "l_drive", 15.0f }, { "r_drive", 15.0f },
            { "l_level", -5.0f }, { "r_level", -5.0f }, { "l_highcut", 14000.0f }, { "r_highcut", 14000.0f } } },
        { "Big Tape Chorus",
          { { "varispeed", 24.0f }, { "movement", 60.0f }, { "offset", 70.0f }, { "l_drive", 25.0f }, { "r_drive", 25.0f },
            { "l_level", -2.0f }, { "r_level", -2.0f }, { "l_highcut", 13000.0f }, { "r_highcut", 13000.0f } } },
        { "Stereo Phasing",
          { { "varispeed", 1.2f }, { "movement", 65.0f }, { "offset", 40.0f }, { "r_invert", 1.0f }, { "l_highcut", 15000.0f },
            { "r_highcut", 15000.0f } } },
        { "Driven Slap Pair",
          { { "varispeed", 40.0f }, { "movement", 30.0f }, { "offset", 30.0f }, { "s_drive", 20.0f }, { "l_drive", 50.0f },
            { "r_drive", 50.0f }, { "l_level", -4.0f }, { "r_level", -4.0f }, { "l_highcut", 12000.0f }, { "r_highcut", 12000.0f } } },
        { "Random Wobble",
          { { "varispeed", 14.0f }, { "movement", 45.0f }, { "offset", 80.0f }, { "l_shape", 2.0f }, { "r_shape", 2.0f },
            { "l_drive", 20.0f }, { "r_drive", 20.0f }, { "l_level", -3.0f }, { "r_level", -3.0f }, { "l_highcut", 15000.0f },
            { "r_highcut", 15000.0f } } },
        { "Narrow Tapes",
          { { "varispeed", 16.0f }, { "movement", 35.0f }, { "offset", 50.0f }, { "l_pan", -50.0f }, { "r_pan", 50.0f },
            { "l_drive", 15.0f }, { "r_drive", 15.0f }, { "l_level", -4.0f }, { "r_level", -4.0f }, { "l_highcut", 15000.0f },
            { "r_highcut", 15000.0f } } },
        { "Pro: Classic Pair",
          { { "mode", 1.0f }, { "l_delay", 18.0f }, { "l_rate", 0.8f }, { "l_depth", 1.0f }, { "l_wow", 20.0f },
            { "l_flutter", 15.0f }, { "l_drive", 15.0f }, { "l_highcut", 12000.0f }, { "l_lowcut", 60.0f }, { "l_level", -3.0f },
            { "r_delay", 23.0f }, { "r_rate", 1.05f }, { "r_depth", 1.2f }, { "r_wow", 22.0f }, { "r_flutter", 15.0f },
            { "r_drive", 15.0f }, { "r_highcut", 12000.0f }, { "r_lowcut", 60.0f }, { "r_level", -3.0f } } },
        { "Pro: Wide Thickener",
          { { "mode", 1.0f }, { "l_delay", 9.0f }, { "l_rate", 0.45f }, { "l_depth", 0.4f }, { "l_wow", 10.0f },
            { "l_flutter", 10.0f }, { "l_drive", 10.0f }, { "l_highcut", 14000.0f }, { "l_lowcut", 80.0f }, { "l_level", -6.0f },
            { "r_delay", 12.5f }, { "r_rate", 0.6f }, { "r_depth", 0.5f }, { "r_wow", 10.0f }, { "r_flutter", 10.0f },
            { "r_drive", 10.0f }, { "r_highcut", 14000.0f }, { "r_lowcut", 80.0f }, { "r_level", -6.0f } } },
        { "Pro: Psychedelic Split",
          { { "mode", 1.0f }, { "l_delay", 45.0f }, { "l_rate", 0.3f }, { "l_depth", 2.5f }, { "l_wow", 45.0f },
            { "l_flutter", 25.0f }, { "l_drive", 25.0f }, { "l_highcut", 9000.0f }, { "l_lowcut", 90.0f }, { "l_level", -2.0f },
            { "r_delay", 62.0f }, { "r_rate", 0.22f }, { "r_depth", 3.0f }, { "r_wow", 45.0f }, { "r_flutter", 25.0f },
            { "r_drive", 25.0f }, { "r_highcut", 9000.0f }, { "r_lowcut", 90.0f }, { "r_level", -2.0f }, { "r_shape", 1.0f } } },
        { "Pro: Stereo Tape Flange",
          { { "mode", 1.0f }, { "l_delay", 1.6f }, { "l_rate", 0.12f }, { "l_depth", 1.5f }, { "l_drive", 10.0f },
            { "l_highcut", 16000.0f }, { "r_delay", 2.1f }, { "r_rate", 0.17f }, { "r_depth", 1.9f }, { "r_drive", 10.0f },
            { "r_highcut", 16000.0f } } },
        { "Pro: Slapback Pair",
          { { "mode", 1.0f }, { "s_drive", 15.0f }, { "l_delay", 95.0f }, { "l_rate", 0.5f }, { "l_depth", 0.6f },
            { "l_wow", 20.0f }, { "l_flutter", 20.0f }, { "l_drive", 35.0f }, { "l_highcut", 7000.0f }, { "l_lowcut", 120.0f },
            { "l_level", -5.0f }, { "l_pan", -70.0f }, { "r_delay", 118.0f }, { "r_rate", 0.65f }, { "r_depth", 0.7f },
            { "r_wow", 20.0f }, { "r_flutter", 20.0f }, { "r_drive", 35.0f }, { "r_highcut", 7000.0f }, { "r_lowcut", 120.0f },
            { "r_level", -5.0f }, { "r_pan", 70.0f } } },
        { "Pro: Tapes Only (Send)",
          { { "mode", 1.0f }, { "s_mute", 1.0f }, { "l_delay", 18.0f }, { "l_rate", 0.8f }, { "l_depth", 1.0f },
            { "l_wow", 20.0f }, { "l_flutter", 15.0f }, { "l_drive", 15.0f }, { "l_highcut", 12000.0f }, { "l_lowcut", 60.0f },
            { "r_delay", 23.0f }, { "r_rate", 1.05f }, { "r_depth", 1.2f }, { "r_wow", 22.0f }, { "r_flutter", 15.0f },
            { "r_drive", 15.0f }, { "r_highcut", 12000.0f }, { "r_lowcut", 60.0f } } },
        { "Pro: Init (Signal clean, tapes off)", { { "mode", 1.0f }, { "l_mute", 1.0f }, { "r_mute", 1.0f } } },
    };
    // The same table is returned by reference each time, so its entries keep their addresses and
    // order.
    return presets;
}

// The constructor passes this to the base class before any member of WendrickProcessor exists, and
// the base keeps the reference. It must therefore stay independent of any instance and outlive
// them all.
const TapeProduct& WendrickProcessor::product()
{
    // The fields are filled by position and the first five are all strings, so two swapped entries
    // would still compile; keep the order of TapeProduct. The root names and the extension
    // identify saved sessions and preset files, so changing them affects what is already stored.
    // The last entry is the function itself, not a call, so the preset table is not built here.
    static const TapeProduct wendrick { "Wendrick", "WendrickState", "WendrickPreset", ".wndpreset", "1.1.0", getFactoryPresets };
    return wendrick;
}

juce::File getUserPresetFolder()
{
    // The argument selects the shared overload, so this is not a recursive call.
    return getUserPresetFolder (WendrickProcessor::product());
}

// Returns a list by value: saving or deleting a preset later does not alter an array a caller
// already has.
juce::Array<juce::File> getUserPresetFiles()
{
    return getUserPresetFiles (WendrickProcessor::product());
}
