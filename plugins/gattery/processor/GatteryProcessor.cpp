/*
 * Connects the host to the sound engine. Six parameters from 0 to 1 live in a value tree; their
 * atomic values are copied into the engine's settings at prepare and again ahead of each rendered
 * block, and the engine then works in place on the host's buffer. Programs are the factory
 * presets, loaded through the preset manager, while two helper objects handle what the host is
 * told about the current one. Saved state goes through the guarded properties, so the preset name
 * travels with the parameter values.
 */
#include "plugins/gattery/processor/GatteryProcessor.h"

#include "plugins/gattery/editor/GatteryEditor.h"
#include "plugins/gattery/engine/Curves.h"
#include "shared/platform/ParameterValues.h"
#include "shared/platform/SaneInput.h"

#include <cmath>

namespace
{
// The order is a contract: rawValues is filled by this index, and copyParametersToEngine reads it
// by fixed number, so index 3 must stay "lpg". A new or moved entry needs the same change there.
const char* const parameterIds[] = { "rate", "damp", "depth", "lpg", "mix", "volume" };

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    struct Row { const char* id; const char* name; float defaultValue; };
    const Row rows[] = {
        { "rate", "Rate", 0.22f }, { "damp", "Damp", 0.18f }, { "depth", "Depth", 1.0f },
        { "lpg", "LPG", 0.5f }, { "mix", "Mix", 1.0f }, { "volume", "Volume", 0.5f },
    };

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (auto& row : rows)
    {
        // The text function captures this string by value, because hosts ask for texts long after
        // the local row has gone.
        juce::String id (row.id);
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { id, 1 }, row.name, juce::NormalisableRange<float> (0.0f, 1.0f), row.defaultValue,
            juce::AudioParameterFloatAttributes().withStringFromValueFunction (
                [id] (float v, int) { return GatteryProcessor::formatParameterValue (id, v); })));
    }
    return layout;
}

} // namespace

GatteryProcessor::GatteryProcessor()
    : AudioProcessor (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                       .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "Gattery", createLayout()),
      presetManager (parameters, stateProperties)
{
    // Looking the pointers up once spares the audio thread a search by string; they stay valid as
    // long as the tree does.
    for (int i = 0; i < 6; ++i)
        rawValues[i] = parameters.getRawParameterValue (parameterIds[i]);

    presetManager.onPresetChanged = [this]
    {
        if (! isLoadingProgram)
        {
            const tolvane::platform::ProgramReport::Scope reporting (programReport);
            updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true));
        }
    };
}

GatteryProcessor::~GatteryProcessor() = default;

juce::String GatteryProcessor::formatParameterValue (const juce::String& parameterId, float v)
{
    using namespace gtry::dsp;

    if (parameterId == "rate")
    {
        auto hz = rateToHz (v);
        // Fewer decimals as the value grows: 0.2 gives "0.20 Hz", 2 gives "2.0 Hz" and 20 gives
        // "20 Hz".
        return juce::String (hz, hz < 1.0f ? 2 : (hz < 10.0f ? 1 : 0)) + " Hz";
    }

    if (parameterId == "damp")
    {
        auto s = dampToSeconds (v);
        // From 0.995 s on, two decimals round to at least 1.00, so the unit changes there: 0.99 s
        // reads "990 ms", 0.996 s reads "1.00 s".
        return s < 0.995f ? juce::String (juce::roundToInt (s * 1000.0f)) + " ms" : juce::String (s, 2) + " s";
    }

    if (parameterId == "volume")
    {
        auto g = volumeGain (v);
        // A gain under 0.001, which is -60 dB, reads as minus infinity. Leaving here also keeps
        // zero away from the logarithm below.
        if (g < 0.001f)
            return juce::String::fromUTF8 ("\xe2\x88\x92\xe2\x88\x9e dB");

        auto d = juce::jmax (20.0f * std::log10 (g), -100.0f);
        // The number is printed from its absolute value with the sign put in front, so the minus
        // is the same long one as in the infinity text. A tiny 0.04 dB prints as "0.0 dB" with no
        // sign.
        auto sign = d > 0.049f ? juce::String ("+") : (d < -0.049f ? juce::String::fromUTF8 ("\xe2\x88\x92") : juce::String());
        return sign + juce::String (std::abs (d), 1) + " dB";
    }

    return juce::String (juce::roundToInt (v * 100.0f)) + " %";
}

void GatteryProcessor::copyParametersToEngine()
{
    auto& s = engine.settings;
    s.rate = rawValues[0]->load();
    s.damp = rawValues[1]->load();
    s.depth = rawValues[2]->load();
    s.lpg = rawValues[3]->load();
    s.mix = rawValues[4]->load();
    s.volume = rawValues[5]->load();
}

void GatteryProcessor::prepareToPlay (double sampleRate, int)
{
    // The settings go in first, so that the engine prepares from the current parameter values.
    copyParametersToEngine();
    engine.prepare (sampleRate);
    isPrepared = true;
}

void GatteryProcessor::reset() { engine.reset(); }

void GatteryProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    // Input is checked ahead of the engine, since a bad sample that got into its filters could
    // linger into later blocks.
    tolvane::platform::silenceBadInput (buffer, getTotalNumInputChannels());

    if (! isPrepared)
    {
        buffer.clear();
        return;
    }

    copyParametersToEngine();
    engine.process (buffer, getTotalNumInputChannels(), getTotalNumOutputChannels());
    tolvane::platform::clearIfNonFinite (*this, buffer);
}

void GatteryProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto ins = getTotalNumInputChannels();
    // The buffer may carry fewer channels than the layout names, so the smaller count limits the
    // writes.
    const auto outs = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());

    // Channels that have an input already hold the right samples, as the buffer is shared by input
    // and output. Only outputs beyond the inputs need filling: with 2 in and 2 out the loop does
    // nothing, with 0 in and 2 out it clears both.
    for (int ch = ins; ch < outs; ++ch)
    {
        if (ins > 0)
            buffer.copyFrom (ch, 0, buffer, 0, 0, buffer.getNumSamples());
        else
            buffer.clear (ch, 0, buffer.getNumSamples());
    }
}

juce::AudioProcessorEditor* GatteryProcessor::createEditor()
{
    return new GatteryEditor (*this);
}

int GatteryProcessor::getNumPrograms() { return gtry::presets::PresetManager::getNumFactoryPresets(); }
// -1 while a user preset is loaded, so that a host's pick of the program it shows still loads it;
// the shown program while the wrapper reports it to the host (see ProgramReport).
int GatteryProcessor::getCurrentProgram() { return programReport.answer (presetManager.getCurrentProgramIndex()); }

void GatteryProcessor::setCurrentProgram (int index)
{
    // Leaving before the scopes below are opened means a bad index, such as -1 or 10 with ten
    // presets, has no effect at all.
    if (! juce::isPositiveAndBelow (index, getNumPrograms()))
        return;

    // The host asked for this change; telling it back would only echo its own request.
    const tolvane::platform::ProgramChangeAnnouncer::Scope announce (programAnnouncer);
    // While this flag is up, onPresetChanged stays quiet; the setter restores the old value on
    // return.
    const juce::ScopedValueSetter<bool> loading (isLoadingProgram, true);
    presetManager.loadFactoryPreset (index);
    programReport.programShown (index);
}

const juce::String GatteryProcessor::getProgramName (int index)
{
    return gtry::presets::PresetManager::getFactoryPresetName (index);
}

void GatteryProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    tolvane::platform::writeParameterState (stateProperties, destData);
    programReport.stateExchanged (presetManager.getCurrentProgramIndex());
}

void GatteryProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    tolvane::platform::readParameterState (stateProperties, parameters, data, sizeInBytes);
    // Asked for after the restore, so that the index belongs to the preset name the state brought
    // in.
    programReport.stateExchanged (presetManager.getCurrentProgramIndex());
}

bool GatteryProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();

    // No buses at all is accepted as well; otherwise the output must be stereo and the input
    // stereo or absent, so mono is refused on either side.
    if (in.isDisabled() && out.isDisabled())
        return true;

    return out == juce::AudioChannelSet::stereo()
        && (in == juce::AudioChannelSet::stereo() || in.isDisabled());
}
