/*
 * Binds a tape deck's parameters to the engine once by ID, then turns their current values into
 * engine units on request. The pointers belong to the AudioProcessorValueTreeState, so a
 * DeckParameters must not outlive it.
 */
#include "plugins/wendrick/processor/DeckParameters.h"

#include "plugins/wendrick/processor/TapeParameterLayout.h"

DeckParameters getDeckParameters (juce::AudioProcessorValueTreeState& parameters, char prefix)
{
    const auto find = [&parameters, prefix] (const char* name) {
        // The ID is built as in addDeckParameters, so prefix and name must match the layout
        // exactly; makeDeckSettings dereferences the result without a check.
        auto* value = parameters.getRawParameterValue (makeParameterId (prefix, name));
        jassert (value != nullptr);
        return value;
    };
    DeckParameters deck;
    deck.delay = find ("delay");
    deck.rate = find ("rate");
    deck.depth = find ("depth");
    deck.wow = find ("wow");
    deck.flutter = find ("flutter");
    deck.drive = find ("drive");
    deck.lowcut = find ("lowcut");
    deck.highcut = find ("highcut");
    deck.level = find ("level");
    deck.pan = find ("pan");
    deck.invert = find ("invert");
    deck.mute = find ("mute");
    deck.shape = find ("shape");
    return deck;
}

DeckSettings makeDeckSettings (const DeckParameters& deck)
{
    DeckSettings s;
    s.delayMs = deck.delay->load();
    s.rateHz = deck.rate->load();
    s.depthMs = deck.depth->load();
    // Percent becomes a fraction: 35 gives 0.35.
    s.wow = deck.wow->load() * 0.01f;
    s.flutter = deck.flutter->load() * 0.01f;
    s.drive = deck.drive->load() * 0.01f;
    s.lowCutHz = deck.lowcut->load();
    s.highCutHz = deck.highcut->load();
    s.levelDb = deck.level->load();
    // Pan of -100 to 100 becomes -1 to 1.
    s.pan = deck.pan->load() * 0.01f;
    // Switches are held as 0 or 1 in a float, so 0.5 divides them.
    s.invert = deck.invert->load() > 0.5f;
    s.mute = deck.mute->load() > 0.5f;
    s.spread = 0.0f;
    s.shape = juce::roundToInt (deck.shape->load());
    return s;
}
