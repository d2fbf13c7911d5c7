#include "plugins/dravik/processor/DravikProcessor.h"

#include "plugins/dravik/editor/DravikEditor.h"
#include "plugins/dravik/processor/DravikParameters.h"
#include "shared/platform/ParameterValues.h"
#include "shared/platform/SaneInput.h"

#include <cmath>
#include <cstring>

DravikProcessor::DravikProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, dravik::presets::stateType, dravik::createParameterLayout())
{
    dravik::presets::setPresetName (presetContext, "Init");
}

DravikProcessor::~DravikProcessor() = default;

float DravikProcessor::rawValue (const char* id) const
{
    return parameters.getRawParameterValue (id)->load();
}

dravik::dsp::EngineSettings DravikProcessor::readEngineSettings() const
{
    dravik::dsp::EngineSettings s;
    s.violin = rawValue ("str_violin");
    s.viola = rawValue ("str_viola");
    s.cello = rawValue ("str_cello");
    s.stringBass = rawValue ("str_bass");
    s.stringsAttack = rawValue ("str_attack");
    s.stringsRelease = rawValue ("str_release");
    s.synthLevel = rawValue ("syn_level");
    s.synthFourFoot = rawValue ("syn_foot") > 0.5f;
    s.synthHollow = rawValue ("syn_hollow") > 0.5f;
    s.cutoff = rawValue ("syn_cutoff");
    s.resonance = rawValue ("syn_reso");
    s.envAmount = rawValue ("syn_env");
    s.lfoRate = rawValue ("syn_lfo_rate");
    s.lfoDepth = rawValue ("syn_lfo_depth");
    s.attack = rawValue ("syn_a");
    s.decay = rawValue ("syn_d");
    s.sustain = rawValue ("syn_s");
    s.release = rawValue ("syn_r");
    s.multiTrigger = rawValue ("syn_trigger") > 0.5f;
    s.poly = rawValue ("syn_mode") > 0.5f;
    s.synthChorus = rawValue ("syn_chorus") > 0.5f;
    s.bassLevel = rawValue ("bass_level");
    s.bassStaccato = rawValue ("bass_staccato") > 0.5f;
    s.splitKey = (std::int32_t) std::lround (rawValue ("kb_split"));
    s.tuneCents = rawValue ("m_tune");
    const float volume = rawValue ("m_volume");
    s.masterGain = volume > -36.0f ? std::pow (10.0f, volume / 20.0f) : 0.0f;
    s.panStrings = rawValue ("pan_strings");
    s.panSynth = rawValue ("pan_synth");
    s.panBass = rawValue ("pan_bass");
    return s;
}

void DravikProcessor::prepareToPlay (double sampleRate, int)
{
    engine.prepare (sampleRate);
    engine.applySettings (readEngineSettings(), true);
    hostKeyOn.fill (false);
    keyboardState.reset();
}

bool DravikProcessor::keyLetIn (int key) const noexcept
{
    return fullRange || (key >= lowestKeyOf49 && key <= highestKeyOf49);
}

void DravikProcessor::handleMidi (const juce::uint8* data, int numBytes) noexcept
{
    // Read from the raw bytes: building a juce::MidiMessage would allocate for a long sysex.
    if (numBytes < 3)
        return;
    const int type = data[0] & 0xf0;
    const int first = data[1] & 0x7f;
    const int second = data[2] & 0x7f;

    if (type == 0x90 && second > 0)
    {
        const int key = first;
        if (! keyLetIn (key))
            return;
        hostKeyOn[(size_t) key] = true;
        auto& slot = engine.keys[(size_t) key];
        if (slot.held && ! slot.sustained)
            return;
        slot.held = true;
        slot.sustained = false;
        slot.note = juce::jlimit (0, 127, key + transpose);
        slot.bassKey = key < engine.settings.splitKey;
        engine.updateBassNote (true);
        engine.noteOn (key);
    }
    else if (type == 0x80 || type == 0x90)
    {
        const int key = first;
        if (! hostKeyOn[(size_t) key])
            return;
        hostKeyOn[(size_t) key] = false;
        auto& slot = engine.keys[(size_t) key];
        if (! slot.held)
            return;
        if (engine.sustainPedal)
            slot.sustained = true;
        else
            engine.noteOff (key);
    }
    else if (type == 0xb0 && first == 64)
    {
        if (second >= 64)
        {
            engine.sustainPedal = true;
            return;
        }
        engine.sustainPedal = false;
        for (int key = 0; key < 128; ++key)
            if (engine.keys[(size_t) key].held && engine.keys[(size_t) key].sustained)
                engine.noteOff (key);
    }
    else if (type == 0xb0 && (first == 123 || first == 120))
    {
        engine.sustainPedal = false;
        for (int key = 0; key < 128; ++key)
            if (engine.keys[(size_t) key].held)
                engine.noteOff (key);
        hostKeyOn.fill (false);
    }
}

void DravikProcessor::renderStretch (float* left, float* right, int start, int end, float* scratch) noexcept
{
    // The scratch array stands in for a missing channel; it is reused from its start each time.
    while (start < end)
    {
        const int count = std::min (end - start, maxStretch);
        engine.render (left != nullptr ? left + start : scratch, right != nullptr ? right + start : scratch, count);
        start += count;
    }
}

void DravikProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();

    // An empty block (a host flushing parameters) has nowhere to place the keyboard's notes:
    // they wait for the next one.
    if (n > 0)
        keyboardState.processNextMidiBuffer (midi, 0, n, true);
    engine.applySettings (readEngineSettings(), false);

    fullRange = rawValue ("kb_range") > 0.5f;
    transpose = (int) std::nearbyint (rawValue ("kb_transpose"));

    if (fullRange != lastFullRange)
    {
        if (! fullRange)
        {
            for (int key = 0; key < 128; ++key)
            {
                if (! hostKeyOn[(size_t) key] || keyLetIn (key))
                    continue;
                auto& slot = engine.keys[(size_t) key];
                if (slot.held)
                {
                    if (engine.sustainPedal)
                        slot.sustained = true;
                    else
                        engine.noteOff (key);
                }
                hostKeyOn[(size_t) key] = false;
            }
        }
        lastFullRange = fullRange;
    }

    const int channels = buffer.getNumChannels();
    float* left = channels >= 1 ? buffer.getWritePointer (0) : nullptr;
    float* right = channels >= 2 ? buffer.getWritePointer (1) : nullptr;
    float scratch[maxStretch];

    int done = 0;
    for (const auto metadata : midi)
    {
        const int position = juce::jlimit (0, n, metadata.samplePosition);
        renderStretch (left, right, done, position, scratch);
        done = std::max (done, position);
        handleMidi (metadata.data, metadata.numBytes);
    }
    renderStretch (left, right, done, n, scratch);

    for (int channel = 2; channel < channels; ++channel)
        buffer.clear (channel, 0, n);
    tolvane::platform::clearIfNonFinite (*this, buffer);

    // The instrument passes no MIDI on.
    midi.clear();
}

juce::AudioProcessorEditor* DravikProcessor::createEditor()
{
    return new DravikEditor (*this);
}

int DravikProcessor::getNumPrograms()
{
    return (int) dravik::presets::getFactoryPresets().size();
}

int DravikProcessor::getCurrentProgram()
{
    const auto name = dravik::presets::getPresetName (presetContext);
    const auto& presets = dravik::presets::getFactoryPresets();
    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].name == name)
            return (int) i;
    return -1;
}

void DravikProcessor::setCurrentProgram (int index)
{
    const tolvane::platform::ProgramChangeAnnouncer::Scope announce (programAnnouncer);
    dravik::presets::loadFactoryPreset (presetContext, index);
}

const juce::String DravikProcessor::getProgramName (int index)
{
    const auto& presets = dravik::presets::getFactoryPresets();
    if (index >= 0 && index < (int) presets.size())
        return presets[(size_t) index].name;
    if (index == -1 && getCurrentProgram() == -1)
        return dravik::presets::getPresetName (presetContext);
    return {};
}

void DravikProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // copyState flushes the parameter values into the tree and copies it under the tree's lock.
    if (const auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void DravikProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // JUCE's block form: "VC2!", the text's length (32-bit little-endian), the text, a zero byte.
    // A chunk shorter than its own length field was cut off and is not read at all.
    static constexpr char magic[] = "VC2!";
    if (data == nullptr || sizeInBytes <= 8 || std::memcmp (data, magic, 4) != 0)
        return;
    const auto* bytes = static_cast<const char*> (data);
    const auto length = (juce::int64) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0 || length > sizeInBytes - 8)
        return;

    const auto xml = dravik::presets::parseCompleteDocument (juce::String::fromUTF8 (bytes + 8, (int) length));
    if (xml == nullptr)
        return;

    const auto tree = dravik::presets::readStateTree (*xml, parameters);
    if (tree.isValid())
        tolvane::platform::replaceStateExactly (parameters, tree);
}

bool DravikProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
           && layouts.getMainInputChannelSet().size() == 0;
}
