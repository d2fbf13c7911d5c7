/*
 * Supplies what the deck controls need to run in a test: a font, a version text and a processor
 * carrying tape parameters. makeLayout builds the parameter list, TapeParameters hands it to its
 * AudioProcessorValueTreeState, and the controls under test bind to that state by ID. plain and
 * setPlain read and write the same state in a parameter's own units, so a test can check either
 * side of a binding.
 */
#include "shared/decks/tests/DeckTestSupport.h"

#include "shared/decks/UiFont.h"
#include "shared/decks/VersionLabel.h"

#include <gtest/gtest.h>

// The deck controls leave their font and version text to the deliverable; these stand in for one.
juce::Font uiFont (float height, bool bold)
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), height, bold ? juce::Font::bold : juce::Font::plain);
}

// A const at namespace scope has internal linkage by default; the extern declaration in
// VersionLabel.h is what lets other files link to this one.
const juce::String versionLabel { "v1.1.0" };

namespace decktest
{
namespace
{
juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    const auto addFloat = [&layout] (const juce::String& id, float start, float end, float defaultValue)
    { layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, id, start, end, defaultValue)); };

    for (const auto* prefix : { "l_", "r_" })
    {
        const juce::String p (prefix);
        addFloat (p + "delay", 0.0f, 120.0f, 18.0f);
        addFloat (p + "rate", 0.0f, 3.0f, 0.5f);
        addFloat (p + "depth", 0.0f, 20.0f, 1.0f);
        addFloat (p + "wow", 0.0f, 100.0f, 0.0f);
        addFloat (p + "flutter", 0.0f, 100.0f, 0.0f);
        addFloat (p + "drive", 0.0f, 100.0f, 0.0f);
        addFloat (p + "lowcut", 20.0f, 600.0f, 20.0f);
        addFloat (p + "highcut", 2000.0f, 20000.0f, 20000.0f);
        addFloat (p + "level", -60.0f, 6.0f, 0.0f);
        addFloat (p + "pan", -100.0f, 100.0f, 0.0f);
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { p + "invert", 1 }, "Invert", false));
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { p + "mute", 1 }, "Mute", false));
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { p + "shape", 1 }, "Shape",
                                                                  juce::StringArray { "Sine", "Triangle", "Random" }, 0));
    }

    addFloat ("s_drive", 0.0f, 100.0f, 0.0f);
    addFloat ("s_level", -60.0f, 6.0f, 0.0f);
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "s_invert", 1 }, "Invert", false));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "s_mute", 1 }, "Mute", false));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "mode", 1 }, "Mode",
                                                              juce::StringArray { "Easy", "Pro" }, 0));
    addFloat ("varispeed", 0.0f, 40.0f, 18.0f);
    addFloat ("movement", 0.0f, 100.0f, 40.0f);
    addFloat ("offset", 0.0f, 100.0f, 50.0f);
    addFloat ("rate_trim", -1.0f, 1.0f, 0.0f);
    addFloat ("depth_trim", -1.0f, 1.0f, 0.0f);
    addFloat ("wow_trim", -100.0f, 100.0f, 0.0f);
    addFloat ("flutter_trim", -100.0f, 100.0f, 0.0f);
    // Trims for the right tape alone: they have no l_ twin, so they stay out of the prefix loop.
    addFloat ("r_delay_trim", -120.0f, 120.0f, 0.0f);
    addFloat ("r_rate_trim", -2.0f, 2.0f, 0.0f);
    addFloat ("r_depth_trim", -2.0f, 2.0f, 0.0f);
    addFloat ("r_wow_trim", -200.0f, 200.0f, 0.0f);
    addFloat ("r_flutter_trim", -200.0f, 200.0f, 0.0f);
    addFloat ("output", -24.0f, 12.0f, 0.0f);
    return layout;
}
} // namespace

TapeParameters::TapeParameters()
    : state (*this, nullptr, "TestState", makeLayout())
{
}

// The id must be one that makeLayout adds, since getParameter returns null for others. A toggle
// reads as 0 or 1, a choice as its index.
float TapeParameters::plain (const juce::String& id) const
{
    auto* parameter = state.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

// Passes through the 0..1 form that parameters store: 42 on l_delay (0 to 120, linear) becomes
// 0.35. A value outside the range is limited to it. The listeners are notified too, which is how
// bound controls follow the change.
void TapeParameters::setPlain (const juce::String& id, float value)
{
    auto* parameter = state.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}
} // namespace decktest
