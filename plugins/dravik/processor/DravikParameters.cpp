/*
 * Builds the parameters the host sees, and turns their values into display text and typed text
 * back into values. createParameterLayout calls the small make functions, which fix the range, the
 * travel curve and the pair of text functions for one kind of control. The stored value is a plain
 * number (a fraction, seconds, Hz, dB, a key number or a choice index), while percent signs,
 * milliseconds and note names exist in the text alone. The text functions keep no state, so they
 * can also be called on their own.
 */
#include "plugins/dravik/processor/DravikParameters.h"

#include <cmath>
#include <optional>

namespace dravik
{
namespace
{
    // std::nearbyint follows the current rounding mode, which is ties-to-even unless something has
    // changed it: 12.5 becomes 12 and 13.5 becomes 14.
    int roundHalfEven (double x)
    {
        return (int) std::nearbyint (x);
    }

    // An interval of 0 leaves the range continuous. With a centre, the range is skewed so that
    // this value sits at half travel: the LFO rate runs from 0.05 to 20 Hz with centre 3, so a
    // normalised 0.5 gives 3 Hz. The centre must lie strictly between min and max.
    std::unique_ptr<juce::AudioParameterFloat> makeFloat (const char* id, const char* name, float min, float max,
                                                          float defaultValue, std::optional<float> centre,
                                                          std::function<juce::String (float)> text,
                                                          std::function<float (const juce::String&)> parse = nullptr)
    {
        juce::NormalisableRange<float> range (min, max, 0.0f);
        if (centre.has_value())
            range.setSkewForCentre (*centre);

        // JUCE also passes a maximum text length, which is ignored here.
        auto attributes = juce::AudioParameterFloatAttributes().withStringFromValueFunction (
            [text = std::move (text)] (float value, int) { return text (value); });
        if (parse != nullptr)
            attributes = attributes.withValueFromStringFunction (std::move (parse));
        return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name, range, defaultValue, attributes);
    }

    // Text is in percent, the stored value is a fraction: "55 %" is read as 55 and kept as 0.55,
    // so a typed "0.5" means half a percent.
    std::unique_ptr<juce::AudioParameterFloat> makeLevel (const char* id, const char* name, float defaultValue)
    {
        return makeFloat (id, name, 0.0f, 1.0f, defaultValue, std::nullopt, percentText,
                          [] (const juce::String& t) { return t.getFloatValue() / 100.0f; });
    }

    // Range, default and centre are all in seconds, even where the text shows milliseconds.
    std::unique_ptr<juce::AudioParameterFloat> makeTime (const char* id, const char* name, float min, float max,
                                                         float defaultValue, float centre)
    {
        return makeFloat (id, name, min, max, defaultValue, centre, timeText, timeFromText);
    }

    std::unique_ptr<juce::AudioParameterFloat> makePan (const char* id, const char* name)
    {
        return makeFloat (id, name, -1.0f, 1.0f, 0.0f, std::nullopt, panText, panFromText);
    }

    std::unique_ptr<juce::AudioParameterChoice> makeChoice (const char* id, const char* name, juce::StringArray choices,
                                                            int defaultIndex = 0)
    {
        return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, choices, defaultIndex);
    }
} // namespace

juce::String percentText (float value)
{
    return juce::String (roundHalfEven (value * 100.0)) + " %";
}

// The unit is chosen before rounding: 0.2 reads "200 ms" and 1.2 reads "1.20 s".
juce::String timeText (float seconds)
{
    if (seconds < 1.0f)
        return juce::String (roundHalfEven (seconds * 1000.0)) + " ms";
    return juce::String (seconds, 2) + " s";
}

juce::String lfoRateText (float hz)
{
    return juce::String (hz, hz < 1.0f ? 2 : 1) + " Hz";
}

// The last argument puts middle C, key 60, in octave 3, so key 48 reads "C2". keyFromText searches
// these same names, so a new spelling here also changes what can be typed.
juce::String splitPointText (int key)
{
    return juce::MidiMessage::getMidiNoteName (key, true, true, 3);
}

// The plus sign is added by hand; a minus comes with the number, and zero gets neither.
juce::String transposeText (int semitones)
{
    return (semitones > 0 ? "+" : "") + juce::String (semitones) + " st";
}

// Going through an integer also keeps a small negative value from showing a sign: -0.3 reads "0
// ct".
juce::String tuneText (float cents)
{
    return juce::String (roundHalfEven (cents)) + " ct";
}

juce::String volumeText (float decibels)
{
    return juce::String (decibels, 1) + " dB";
}

// The letter carries the side, so the number is negated on the left: -0.4 gives n = -40 and reads
// "L40". Zero is tested after rounding, so a pan of 0.003 reads "C".
juce::String panText (float pan)
{
    const int n = roundHalfEven (pan * 100.0);
    if (n == 0)
        return "C";
    return n < 0 ? "L" + juce::String (-n) : "R" + juce::String (n);
}

// getFloatValue takes the leading number and ignores what follows: "200 ms" gives 200 and then
// 0.2, while "1.2 s" and a bare "1.2" both give 1.2. Text without a number gives 0, and the range
// limits are not applied here.
float timeFromText (const juce::String& text)
{
    const auto trimmed = text.trim();
    const float value = trimmed.getFloatValue();
    return trimmed.endsWithIgnoreCase ("ms") ? value / 1000.0f : value;
}

float panFromText (const juce::String& text)
{
    const auto trimmed = text.trim().toUpperCase();
    // The side letter has to go before the number can be read. "l40" becomes "L40", then 40, then
    // 0.4, and the letter test below makes it -0.4; "-40" has no letter and keeps its own sign.
    const float amount = trimmed.trimCharactersAtStart ("LRC").getFloatValue() / 100.0f;
    if (trimmed.startsWith ("L"))
        return -amount;
    if (trimmed.startsWith ("R"))
        return amount;
    return trimmed.startsWith ("C") ? 0.0f : amount;
}

// Digits alone are taken as a key number, so "60" and "C3" both give 60.
int keyFromText (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.containsOnly ("0123456789"))
        return trimmed.getIntValue();

    // Searching the display names keeps both directions in agreement, whatever the case of the
    // letters. Those names are spelled with sharps, so "c#3" finds key 61.
    for (int key = 0; key < 128; ++key)
        if (splitPointText (key).equalsIgnoreCase (trimmed))
            return key;
    // Reached by text that is neither digits alone nor a note name: a leading number still counts,
    // anything else gives 0.
    return trimmed.getIntValue();
}

// The order of these calls is the order of parameterIds in the header, so a parameter added or
// moved here has to be added or moved there too.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (makeLevel ("str_violin", "Violin", 0.8f),
                makeLevel ("str_viola", "Viola", 0.6f),
                makeLevel ("str_cello", "Cello", 0.5f),
                makeLevel ("str_bass", "String Bass", 0.4f),
                makeTime ("str_attack", "Strings Attack", 0.005f, 4.0f, 0.2f, 0.4f),
                makeTime ("str_release", "Strings Release", 0.02f, 6.0f, 1.0f, 1.0f));

    // The processor reads each two-way choice as "index above 0.5", so the order of the entries
    // matters: swapping "8'" and "4'" would swap the sound of existing presets.
    layout.add (makeLevel ("syn_level", "Synth Level", 0.0f),
                makeChoice ("syn_foot", "Synth Footage", { "8'", "4'" }),
                makeChoice ("syn_hollow", "Waveform", { "Normal", "Hollow" }),
                makeLevel ("syn_cutoff", "Cutoff", 0.55f),
                makeLevel ("syn_reso", "Resonance", 0.1f),
                makeLevel ("syn_env", "Env Amount", 0.3f),
                makeFloat ("syn_lfo_rate", "LFO Rate", 0.05f, 20.0f, 4.0f, 3.0f, lfoRateText,
                           [] (const juce::String& t) { return t.getFloatValue(); }),
                makeLevel ("syn_lfo_depth", "LFO Depth", 0.0f),
                makeTime ("syn_a", "Attack", 0.002f, 5.0f, 0.01f, 0.3f),
                makeTime ("syn_d", "Decay", 0.005f, 8.0f, 0.6f, 0.8f),
                makeLevel ("syn_s", "Sustain", 0.7f),
                makeTime ("syn_r", "Release", 0.005f, 8.0f, 0.4f, 0.8f),
                makeChoice ("syn_trigger", "Trigger", { "Single", "Multi" }),
                makeChoice ("syn_mode", "Synth Mode", { "Paraphonic", "Poly" }),
                makeChoice ("syn_chorus", "Synth Chorus", { "Off", "On" }));

    layout.add (makeLevel ("bass_level", "Bass Level", 0.3f),
                makeChoice ("bass_staccato", "Bass Staccato", { "Off", "On" }));

    // The split defaults to key 48, shown as "C2". The key range defaults to index 1, "Full",
    // which matches the processor's initial fullRange.
    layout.add (std::make_unique<juce::AudioParameterInt> (
                    juce::ParameterID { "kb_split", 1 }, "Split Point", 24, 96, 48,
                    juce::AudioParameterIntAttributes()
                        .withStringFromValueFunction ([] (int key, int) { return splitPointText (key); })
                        .withValueFromStringFunction (keyFromText)),
                makeChoice ("kb_range", "Key Range", { "49 Keys", "Full" }, 1),
                std::make_unique<juce::AudioParameterInt> (
                    juce::ParameterID { "kb_transpose", 1 }, "Transpose", -24, 24, 0,
                    juce::AudioParameterIntAttributes()
                        .withStringFromValueFunction ([] (int st, int) { return transposeText (st); })
                        .withValueFromStringFunction ([] (const juce::String& t) { return t.getIntValue(); })));

    // The volume minimum of -36 dB is tied to readEngineSettings, which turns exactly that value
    // into silence; move one and the other must follow.
    layout.add (makeFloat ("m_tune", "Tune", -50.0f, 50.0f, 0.0f, std::nullopt, tuneText,
                           [] (const juce::String& t) { return t.getFloatValue(); }),
                makeFloat ("m_volume", "Volume", -36.0f, 6.0f, -4.0f, std::nullopt, volumeText,
                           [] (const juce::String& t) { return t.getFloatValue(); }));

    layout.add (makePan ("pan_strings", "Strings Pan"),
                makePan ("pan_synth", "Synth Pan"),
                makePan ("pan_bass", "Bass Pan"));
    return layout;
}
} // namespace dravik
