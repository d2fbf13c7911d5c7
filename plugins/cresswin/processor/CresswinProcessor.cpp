/*
 * Joins the host to the sound engine: parameters, programs, saved state and audio blocks.
 * Parameter values live in the tree; the constructor caches an atomic for each id in raw, and
 * readEngineParams turns these into the engine's struct once per block. processBlock then adds the
 * host's transport, carries out a pending reset, runs the engine in place and publishes its
 * display values for the editor. Program changes arrive from the host through setCurrentProgram or
 * from the preset manager through onProgramChanged, and both paths end in currentProgram. Until
 * prepareToPlay has run, a block gives silence.
 */
#include "plugins/cresswin/processor/CresswinProcessor.h"

#include "plugins/cresswin/editor/CresswinEditor.h"

#include "shared/platform/ParameterValues.h"
#include "shared/platform/HostPosition.h"
#include "shared/platform/SaneInput.h"

#include <cmath>

namespace
{
// The position in this list is the index into raw, and readEngineParams reads raw by fixed
// numbers. A new id therefore needs the same place in both, and the count of 18 must match the
// size of raw in the header.
const char* const parameterIds[18] = {
    "inputGain", "action", "reaction", "rate", "depth", "manual", "spaceShape", "timeShape", "output",
    "space", "time", "loop", "echoTime", "echoRepeats", "echoTone", "echoMix", "trig", "regenTrim",
};

// Rounds to whole percent, so 0.354 reads "35 %".
juce::String percentText (float v) { return juce::String (juce::roundToInt (100.0f * v)) + " %"; }

// Shows the sign of a bipolar value as a word: 0.85 reads "Yang 85" and -0.3 reads "Yin 30".
juce::String yinYangText (float v)
{
    // Rounding comes before the sign test, so a tiny value such as -0.004 reads "0" and not "Yin
    // 0".
    auto n = juce::roundToInt (100.0f * v);
    return n == 0 ? juce::String ("0") : (n > 0 ? "Yang " + juce::String (n) : "Yin " + juce::String (-n));
}

using TextFunction = std::function<juce::String (float, int)>;

// Adapts a text function of one argument to JUCE's form, which also passes a maximum length; that
// length is ignored. The text function is copied into the parameter, so a temporary lambda may be
// passed.
std::unique_ptr<juce::AudioParameterFloat> floatParameter (const char* id, const char* name, juce::NormalisableRange<float> range,
                                                           float defaultValue, std::function<juce::String (float)> text)
{
    return std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { id, 1 }, name, range, defaultValue,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction ([text] (float v, int) { return text (v); }));
}

// The default is the first choice, index 0.
std::unique_ptr<juce::AudioParameterChoice> choiceParameter (const char* id, const char* name, juce::StringArray choices)
{
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, choices, 0);
}
} // namespace

// Each id here must also stand in parameterIds, spelled the same: the tree hands back a null
// pointer for an id it does not know, and readEngineParams uses the pointers without a test.
juce::AudioProcessorValueTreeState::ParameterLayout CresswinProcessor::createParameterLayout()
{
    const juce::NormalisableRange<float> unit (0.0f, 1.0f), bipolar (-1.0f, 1.0f);

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (floatParameter ("inputGain", "Input Gain", unit, 0.5f, [] (float v)
    {
        // The middle of the knob is unity: 0.5 gives 1.0, shown as "0.0 dB", and 1.0 gives 2^1.6 =
        // 3.03, shown as "9.6 dB". Gains of 0.0001 (-80 dB) and less read "-inf dB", which also
        // keeps zero away from the logarithm.
        auto g = std::pow (2.0f * v, 1.6f);
        return g <= 0.0001f ? juce::String ("-inf dB") : juce::String (20.0f * std::log10 (g), 1) + " dB";
    }));
    layout.add (floatParameter ("action", "Action", bipolar, 0.85f, yinYangText));
    layout.add (floatParameter ("reaction", "Reaction", bipolar, 0.3f, yinYangText));
    layout.add (floatParameter ("rate", "Rate", unit, 0.3f, [] (float v)
    {
        // An exponential scale from 0.04 Hz at 0 to 80 Hz at 1; the default 0.3 gives about 0.39
        // Hz. Below 1 Hz a second decimal is shown, as the steps are small there.
        auto f = 0.04f * std::pow (2000.0f, v);
        return juce::String (f, f < 1.0f ? 2 : 1) + " Hz";
    }));
    layout.add (floatParameter ("depth", "Depth", unit, 0.5f, percentText));
    layout.add (floatParameter ("manual", "Manual", unit, 0.35f, [] (float v)
    {
        // Runs from 0.6 ms to 80 ms with a flat stretch at each end: below about 0.097 the
        // exponent is held at 0, above about 0.903 at 1. The middle 0.5 gives exponent 0.5, so
        // 6.93 ms.
        auto ms = 0.6f * std::pow (133.33333f, juce::jlimit (0.0f, 1.0f, 1.24f * v - 0.12f));
        return juce::String (ms, ms < 10.0f ? 2 : 1) + " ms";
    }));
    layout.add (choiceParameter ("spaceShape", "Space Shape", { "Triangle", "Square" }));
    layout.add (choiceParameter ("timeShape", "Time Shape", { "Triangle", "Square" }));
    layout.add (choiceParameter ("output", "Output", { "Mono", "Stereo" }));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "space", 1 }, "Space", false));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "time", 1 }, "Time", true));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "loop", 1 }, "Loop", false));
    // The skew of 0.5 gives the short times more of the knob's travel: half way is 20 + 980 *
    // 0.5^2 = 265 ms, not 510 ms.
    layout.add (floatParameter ("echoTime", "Echo Time", juce::NormalisableRange<float> (20.0f, 1000.0f, 0.0f, 0.5f), 330.0f,
                                [] (float v) { return juce::String (juce::roundToInt (v)) + " ms"; }));
    layout.add (floatParameter ("echoRepeats", "Echo Repeats", juce::NormalisableRange<float> (0.0f, 0.95f), 0.0f, percentText));
    layout.add (floatParameter ("echoTone", "Echo Tone", unit, 0.5f, percentText));
    layout.add (floatParameter ("echoMix", "Echo Mix", unit, 1.0f, percentText));
    layout.add (choiceParameter ("trig", "Trig", { "Off", "Beat", "Bar" }));
    layout.add (floatParameter ("regenTrim", "Regen Trim", bipolar, 0.0f, [] (float v)
    {
        // Only positive values need a sign added: 0.2 reads "+20", -0.2 reads "-20" and zero stays
        // "0".
        auto n = juce::roundToInt (100.0f * v);
        return n > 0 ? "+" + juce::String (n) : juce::String (n);
    }));
    return layout;
}

// stateProperties is built from parameters, and presetManager takes both, so the three must stay
// declared in this order in the header.
CresswinProcessor::CresswinProcessor()
    : AudioProcessor (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                       .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "Cresswin", createParameterLayout()),
      presetManager (parameters, stateProperties)
{
    // What the editor shows before the first block has been processed. The loop runs over
    // displayValues, so this list needs at least numDisplayValues entries, in the engine's own
    // order.
    const float initialDisplay[] = { 0.0f, 0.0f, 1.0f, 0.0f, 0.003f, 1.0f };
    for (size_t i = 0; i < displayValues.size(); ++i)
        displayValues[i].store (initialDisplay[i]);

    // Looked up once here, so the audio thread reads plain atomics and never searches the tree by
    // name. The pointers stay valid as long as the tree does.
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = parameters.getRawParameterValue (parameterIds[i]);

    // Named before the callback is installed, so nothing that follows from the naming can reach
    // the host while the processor is still being built.
    presetManager.setPresetName ("Init");
    presetManager.onProgramChanged = [this] (int index)
    {
        currentProgram.store (index);
        // changingProgram is set while setCurrentProgram runs; only a change that began elsewhere,
        // such as in the editor, is reported to the host.
        if (! changingProgram)
            updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true));
    };
}

// The callback captures this, so it is dropped before the members it uses are destroyed.
CresswinProcessor::~CresswinProcessor() { presetManager.onProgramChanged = nullptr; }

// Switches and choices are stored as floats too, so two-way ones are read against 0.5, and trig is
// rounded to its index 0, 1 or 2.
CresswinEngineParams CresswinProcessor::readEngineParams() const
{
    CresswinEngineParams p;
    p.inputGain = raw[0]->load();
    p.action = raw[1]->load();
    p.reaction = raw[2]->load();
    p.rate = raw[3]->load();
    p.depth = raw[4]->load();
    p.manual = raw[5]->load();
    p.spaceShape = raw[6]->load() > 0.5f;
    p.timeShape = raw[7]->load() > 0.5f;
    p.stereo = raw[8]->load() > 0.5f;
    p.space = raw[9]->load() > 0.5f;
    p.time = raw[10]->load() > 0.5f;
    p.loop = raw[11]->load() > 0.5f;
    p.echoTime = raw[12]->load();
    p.echoRepeats = raw[13]->load();
    p.echoTone = raw[14]->load();
    p.echoMix = raw[15]->load();
    p.trig = juce::roundToInt (raw[16]->load());
    p.regenTrim = raw[17]->load();
    return p;
}

void CresswinProcessor::prepareToPlay (double sampleRate, int)
{
    // A reset asked for earlier is dropped rather than carried into the first block after
    // preparing. The parameters go in before prepare, so the engine is prepared with the current
    // settings.
    resetRequested.store (false);
    engine.params = readEngineParams();
    engine.prepare (sampleRate);
    prepared = true;
}

void CresswinProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    tolvane::platform::silenceBadInput (buffer, getTotalNumInputChannels());

    const auto n = buffer.getNumSamples();
    const auto ins = getTotalNumInputChannels();
    // Also limited by the buffer itself, so that the channel pointers taken further down exist
    // even when a host passes fewer channels than the layout says.
    const auto outs = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());

    if (outs <= 0)
        return;

    // The engine's echo line exists only after prepareToPlay; a host that plays earlier hears silence.
    if (! prepared)
    {
        buffer.clear();
        return;
    }

    // With mono in and stereo out, channel 1 gets a copy of channel 0, so the engine has a signal
    // on both sides. Starting at 1 or later keeps channel 0 from being copied onto itself when
    // there is no input.
    for (int ch = juce::jmax (1, ins); ch < outs; ++ch)
        if (n > 0)
            buffer.copyFrom (ch, 0, buffer, 0, 0, n);

    // Values the host does not give keep HostTransport's own defaults. positionKnown tells the
    // engine whether ppqPosition is a real position or just such a default.
    HostTransport transport;
    if (const auto host = tolvane::platform::readHostPosition (getPlayHead()); host.given)
    {
        transport.bpm = host.bpm.value_or (transport.bpm);
        transport.positionKnown = host.ppq.has_value();
        transport.ppqPosition = host.ppq.value_or (transport.ppqPosition);
        transport.lastBarStart = host.lastBarStartPpq.value_or (transport.lastBarStart);
        if (host.timeSignature)
        {
            transport.numerator = host.timeSignature->numerator;
            transport.denominator = host.timeSignature->denominator;
        }
        transport.playing = host.playing;
        // Playback without a position counts as not playing for the editor. When the host gives
        // nothing at all, the last value stays.
        hostPlaying.store (host.playing && host.ppq.has_value());
    }

    auto params = readEngineParams();
    // With one output, left and right below point to the same channel, so the engine must not
    // treat them as two separate outputs.
    if (outs < 2)
        params.stereo = false;
    engine.params = params;

    // The exchange takes the request and clears it in one step, so a reset asked for during this
    // block is kept for the next one.
    if (resetRequested.exchange (false))
        engine.reset();

    auto* left = buffer.getWritePointer (0);
    auto* right = outs >= 2 ? buffer.getWritePointer (1) : left;
    engine.process (left, right, n, transport);
    // Comes after the engine, as it looks at what the engine wrote and not at the input, which was
    // dealt with at the top.
    tolvane::platform::clearIfNonFinite (*this, buffer);

    for (size_t i = 0; i < displayValues.size(); ++i)
        displayValues[i].store (engine.displayValues[i]);
}

juce::AudioProcessorEditor* CresswinProcessor::createEditor()
{
    return new CresswinEditor (*this);
}

int CresswinProcessor::getNumPrograms() { return CresswinPresetManager::getNumFactoryPresets(); }

void CresswinProcessor::setCurrentProgram (int index)
{
    // An index outside the factory list leaves the sound and the current program as they are.
    if (! juce::isPositiveAndBelow (index, getNumPrograms()))
        return;

    // The host asked for this program; telling it back would only echo its own request.
    const tolvane::platform::ProgramChangeAnnouncer::Scope announce (programAnnouncer);
    const juce::ScopedValueSetter<bool> changing (changingProgram, true);
    // Stored before the preset loads, so a host that asks for the current program while the
    // parameters change already gets the new one.
    currentProgram.store (index);
    presetManager.loadFactoryPreset (index);
}

const juce::String CresswinProcessor::getProgramName (int index)
{
    return CresswinPresetManager::getFactoryPresetName (index);
}

void CresswinProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    tolvane::platform::writeParameterState (stateProperties, destData);
}

void CresswinProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The program index follows from the restored preset name. If the data cannot be read, the
    // index stays as it was.
    if (tolvane::platform::readParameterState (stateProperties, parameters, data, sizeInBytes))
        currentProgram.store (presetManager.findFactoryIndex (presetManager.getPresetName()));
}

// Accepts mono to mono, mono to stereo and stereo to stereo. Stereo to mono fails on the size
// test, and a disabled bus fails because it is neither mono nor stereo.
bool CresswinProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    auto monoOrStereo = [] (const juce::AudioChannelSet& s)
    {
        return s == juce::AudioChannelSet::mono() || s == juce::AudioChannelSet::stereo();
    };
    return monoOrStereo (in) && monoOrStereo (out) && out.size() >= in.size();
}
