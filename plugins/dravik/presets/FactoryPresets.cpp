/*
 * Holds the table of built-in sounds and turns an entry of it into live parameter values. Each
 * entry stores just the parameters it sets itself, so loading runs in two passes: every ranged
 * parameter goes to its default, then the entry's values are laid on top in their own units. The
 * name of the loaded entry goes last into the shared state properties, under the key that the name
 * getter reads. The table is constant once built, so the state changed here is the context's
 * parameters and that one property.
 */
#include "plugins/dravik/presets/DravikPresets.h"

namespace dravik::presets
{
// The table is a function-local static: the first call builds it, once even if several threads
// arrive together, and the reference stays valid until program exit. That first call allocates
// strings and vectors, so it does not belong on the audio thread. Since position is the program
// number, inserting or reordering entries makes a stored number select a different sound;
// appending at the end keeps the existing numbers.
const std::vector<FactoryPreset>& getFactoryPresets()
{
    // An omitted ID means the parameter's default, not zero, so silence has to be written out:
    // "Hollow Lead" sets the four str_ levels and bass_level to 0, while "Staccato Bass + Strings"
    // gives no syn_level and takes whatever the default is. Values are not normalised, as m_volume
    // at -7 shows. Loading does not read the category.
    static const std::vector<FactoryPreset> presets {
        { "Init", {}, "Factory" },
        { "Ensemble Strings",
          { { "str_violin", 0.85f }, { "str_viola", 0.65f }, { "str_cello", 0.55f }, { "str_bass", 0.45f },
            { "str_attack", 0.25f }, { "str_release", 1.4f }, { "bass_level", 0.0f } },
          "Factory" },
        { "Bright Violins",
          { { "str_violin", 1.0f }, { "str_viola", 0.25f }, { "str_cello", 0.0f }, { "str_bass", 0.0f },
            { "str_attack", 0.04f }, { "str_release", 0.7f }, { "bass_level", 0.0f } },
          "Factory" },
        { "Low Strings",
          { { "str_violin", 0.2f }, { "str_viola", 0.6f }, { "str_cello", 0.9f }, { "str_bass", 0.8f },
            { "str_attack", 0.6f }, { "str_release", 2.0f }, { "bass_level", 0.0f } },
          "Factory" },
        { "Hollow Lead",
          { { "str_violin", 0.0f }, { "str_viola", 0.0f }, { "str_cello", 0.0f }, { "str_bass", 0.0f },
            { "bass_level", 0.0f }, { "syn_level", 0.85f }, { "syn_foot", 1.0f }, { "syn_hollow", 1.0f },
            { "syn_cutoff", 0.62f }, { "syn_reso", 0.2f }, { "syn_env", 0.25f }, { "syn_a", 0.005f },
            { "syn_d", 0.5f }, { "syn_s", 0.75f }, { "syn_r", 0.25f }, { "syn_trigger", 1.0f },
            { "syn_lfo_rate", 5.5f }, { "syn_lfo_depth", 0.03f } },
          "Factory" },
        { "Chorus Synth",
          { { "str_violin", 0.0f }, { "str_viola", 0.0f }, { "str_cello", 0.0f }, { "str_bass", 0.0f },
            { "bass_level", 0.0f }, { "syn_level", 0.8f }, { "syn_chorus", 1.0f }, { "syn_cutoff", 0.5f },
            { "syn_reso", 0.15f }, { "syn_env", 0.3f }, { "syn_a", 0.15f }, { "syn_d", 1.2f },
            { "syn_s", 0.7f }, { "syn_r", 1.0f } },
          "Factory" },
        { "Poly Brass",
          { { "str_violin", 0.0f }, { "str_viola", 0.0f }, { "str_cello", 0.0f }, { "str_bass", 0.0f },
            { "bass_level", 0.0f }, { "syn_level", 0.85f }, { "syn_mode", 1.0f }, { "syn_trigger", 1.0f },
            { "syn_cutoff", 0.38f }, { "syn_reso", 0.12f }, { "syn_env", 0.5f }, { "syn_a", 0.06f },
            { "syn_d", 0.6f }, { "syn_s", 0.55f }, { "syn_r", 0.3f } },
          "Factory" },
        { "Strings + Sweep",
          { { "str_violin", 0.6f }, { "str_viola", 0.5f }, { "str_cello", 0.4f }, { "str_bass", 0.3f },
            { "str_attack", 0.4f }, { "str_release", 1.6f }, { "bass_level", 0.0f }, { "syn_level", 0.5f },
            { "syn_cutoff", 0.35f }, { "syn_reso", 0.55f }, { "syn_env", 0.2f }, { "syn_lfo_rate", 0.25f },
            { "syn_lfo_depth", 0.45f }, { "syn_a", 0.5f }, { "syn_d", 2.0f }, { "syn_s", 0.8f },
            { "syn_r", 1.5f } },
          "Factory" },
        { "Staccato Bass + Strings",
          { { "str_violin", 0.7f }, { "str_viola", 0.5f }, { "str_cello", 0.0f }, { "str_bass", 0.0f },
            { "str_attack", 0.12f }, { "str_release", 0.9f }, { "bass_level", 0.9f }, { "bass_staccato", 1.0f },
            { "syn_trigger", 1.0f } },
          "Factory" },
        { "Tri-Phonic Spread",
          { { "str_violin", 0.75f }, { "str_viola", 0.55f }, { "str_cello", 0.4f }, { "str_bass", 0.3f },
            { "str_attack", 0.2f }, { "str_release", 1.2f }, { "syn_level", 0.45f }, { "syn_cutoff", 0.45f },
            { "syn_env", 0.35f }, { "syn_a", 0.02f }, { "syn_d", 0.8f }, { "syn_s", 0.5f }, { "syn_r", 0.6f },
            { "bass_level", 0.6f }, { "pan_strings", -0.6f }, { "pan_synth", 0.6f }, { "pan_bass", 0.0f } },
          "Factory" },
        { "Tin Lanterns - Strings",
          { { "str_violin", 0.45f }, { "str_viola", 0.85f }, { "str_cello", 0.75f }, { "str_bass", 0.5f },
            { "str_attack", 0.7f }, { "str_release", 2.8f }, { "bass_level", 0.0f }, { "syn_level", 0.35f },
            { "syn_chorus", 1.0f }, { "syn_cutoff", 0.42f }, { "syn_reso", 0.1f }, { "syn_env", 0.25f },
            { "syn_a", 0.8f }, { "syn_d", 3.0f }, { "syn_s", 0.8f }, { "syn_r", 2.5f }, { "m_volume", -7.0f } },
          "Velmora" },
        { "Tin Lanterns - Lead",
          { { "str_violin", 0.0f }, { "str_viola", 0.0f }, { "str_cello", 0.0f }, { "str_bass", 0.0f },
            { "bass_level", 0.0f }, { "syn_level", 0.85f }, { "syn_chorus", 1.0f }, { "syn_cutoff", 0.48f },
            { "syn_reso", 0.25f }, { "syn_env", 0.35f }, { "syn_a", 0.06f }, { "syn_d", 1.5f }, { "syn_s", 0.6f },
            { "syn_r", 0.9f }, { "syn_lfo_rate", 5.2f }, { "syn_lfo_depth", 0.025f }, { "syn_trigger", 1.0f },
            { "m_volume", 1.0f } },
          "Velmora" },
        { "Night Ferry - Riff",
          { { "str_violin", 0.0f }, { "str_viola", 0.0f }, { "str_cello", 0.0f }, { "str_bass", 0.0f },
            { "bass_level", 0.0f }, { "syn_level", 0.85f }, { "syn_foot", 1.0f }, { "syn_cutoff", 0.66f },
            { "syn_reso", 0.18f }, { "syn_env", 0.4f }, { "syn_a", 0.003f }, { "syn_d", 0.35f }, { "syn_s", 0.45f },
            { "syn_r", 0.12f }, { "syn_trigger", 1.0f }, { "m_volume", 0.0f } },
          "Velmora" },
        { "Cold Orchard - Pad",
          { { "str_violin", 0.9f }, { "str_viola", 0.35f }, { "str_cello", 0.0f }, { "str_bass", 0.0f },
            { "str_attack", 0.35f }, { "str_release", 3.0f }, { "bass_level", 0.0f }, { "syn_level", 0.45f },
            { "syn_foot", 1.0f }, { "syn_hollow", 1.0f }, { "syn_chorus", 1.0f }, { "syn_cutoff", 0.6f },
            { "syn_env", 0.1f }, { "syn_a", 0.3f }, { "syn_d", 2.0f }, { "syn_s", 0.85f }, { "syn_r", 3.0f } },
          "Velmora" },
        { "Chalk Lines - Drift",
          { { "str_violin", 0.3f }, { "str_viola", 0.4f }, { "str_cello", 0.0f }, { "str_bass", 0.0f },
            { "str_attack", 1.5f }, { "str_release", 3.0f }, { "bass_level", 0.0f }, { "syn_level", 0.6f },
            { "syn_hollow", 1.0f }, { "syn_cutoff", 0.38f }, { "syn_reso", 0.62f }, { "syn_env", 0.15f },
            { "syn_lfo_rate", 0.18f }, { "syn_lfo_depth", 0.35f }, { "syn_a", 1.2f }, { "syn_d", 3.0f },
            { "syn_s", 0.9f }, { "syn_r", 3.0f }, { "pan_strings", -0.4f }, { "pan_synth", 0.4f },
            { "m_volume", -1.0f } },
          "Velmora" },
        { "Iron Weather - Line",
          { { "str_violin", 0.95f }, { "str_viola", 0.5f }, { "str_cello", 0.0f }, { "str_bass", 0.0f },
            { "str_attack", 0.03f }, { "str_release", 0.6f }, { "bass_level", 0.0f }, { "syn_level", 0.5f },
            { "syn_foot", 1.0f }, { "syn_chorus", 1.0f }, { "syn_cutoff", 0.62f }, { "syn_reso", 0.15f },
            { "syn_env", 0.3f }, { "syn_a", 0.01f }, { "syn_d", 0.8f }, { "syn_s", 0.7f }, { "syn_r", 0.5f },
            { "syn_trigger", 1.0f }, { "m_volume", 0.0f } },
          "Velmora" },
    };
    return presets;
}

// Each parameter that the preset lists is notified twice, first with its default and then with its
// own value, so listeners can see the default in between. "Init" has an empty list and ends after
// the first pass.
void loadFactoryPreset (PresetContext& context, int index)
{
    const auto& presets = getFactoryPresets();
    // With 16 entries, 0 to 15 pass. Other indices return before anything is touched, so the
    // current sound and its name both stay.
    if (index < 0 || index >= (int) presets.size())
        return;

    // Without this pass, values the new preset omits would survive from the last one: "Iron
    // Weather - Line" after "Chalk Lines - Drift" would keep syn_hollow at 1 and pan_strings at
    // -0.4. getDefaultValue is already normalised, so it needs no conversion. Parameters that are
    // not ranged keep their value.
    for (auto* parameter : context.parameters.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ranged->setValueNotifyingHost (ranged->getDefaultValue());

    const auto& preset = presets[(size_t) index];
    // An ID with no matching parameter is skipped and the rest still load; if an ID were listed
    // twice, the later value would win. Snapping comes first, because it clamps the value to the
    // range and its step before convertTo0to1 maps it to the 0 to 1 that setValueNotifyingHost
    // expects. On a linear range of -1 to 1, for example, -0.6 would become 0.2.
    for (const auto& [id, value] : preset.values)
        if (auto* parameter = context.parameters.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (parameter->getNormalisableRange().snapToLegalValue (value)));

    setPresetName (context, preset.name);
}

juce::String getPresetName (const PresetContext& context)
{
    // The fallback for a state that has no name yet is the same text as the first table entry, so
    // renaming that entry means changing it here too.
    return context.properties.get (presetNameProperty, "Init").toString();
}

void setPresetName (PresetContext& context, const juce::String& name)
{
    // The text is stored as given, with no trimming and no check that a preset of that name
    // exists.
    context.properties.set (presetNameProperty, name);
}
} // namespace dravik::presets
