#include "plugins/korvalen/processor/KorvalenProcessor.h"

#include "plugins/korvalen/editor/KorvalenEditor.h"

#include "plugins/korvalen/engine/morph/ChainOrder.h"
#include "plugins/korvalen/presets/FactoryPresets.h"
#include "plugins/korvalen/processor/ParameterText.h"
#include "shared/platform/HostPosition.h"
#include "shared/platform/SaneInput.h"

#include <cmath>

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

// IDs in layout order; the index of an ID here is its index in rawValues.
enum ParameterIndex
{
    pTapeOn = 0, pSquashOn, pPhaseOn, pFilterOn, pEchoOn, pSpaceOn, pPanOn, pRotorOn,
    pTapeDrive, pTapeWear, pTapeAge, pSquashAmount, pSquashPump, pSquashType, pPhaseDepth, pPhaseRate,
    pPhaseType, pFilterFreq, pFilterMove, pFilterRate, pFilterType, pEchoTime, pEchoRepeats, pEchoStereo,
    pSpaceSize, pSpaceType, pSpaceMix, pPanWidth, pPanRate, pPanShape, pRotorSpeed, pRotorDrive,
    pRotorBalance, pKaputt, pKick, pAccidents, pOrder, pMix, pOutput, pInput, pMorph, pMorphSync,
    pMorphBars, pMorphSeconds, pMorphAuto, pMixMorph, pOutLimit, pOutMatch, pMorphShape
};

juce::ParameterID pid (const char* id) { return { id, 1 }; }

// Parameter index to record field, resolved once so the audio thread never compares ID strings.
struct SettingsFieldMap
{
    struct Continuous
    {
        int index;
        float krvn::SoundSettings::*field;
    };
    struct Stepped
    {
        int index;
        int krvn::SoundSettings::*field;
    };
    std::vector<Continuous> continuous;
    std::vector<Stepped> stepped;
};

const SettingsFieldMap& settingsFieldMap()
{
    static const SettingsFieldMap map = []
    {
        SettingsFieldMap m;
        const auto& ids = KorvalenProcessor::getParameterIds();
        for (int i = 0; i < (int) ids.size(); ++i)
        {
            if (auto* f = krvn::findContinuousSettingField (ids[(size_t) i]))
                m.continuous.push_back ({ i, f->field });
            else if (auto* st = krvn::findSteppedSettingField (ids[(size_t) i]))
                m.stepped.push_back ({ i, st->field });
        }
        return m;
    }();
    return map;
}

void addBool (Layout& layout, const char* id, const juce::String& name, bool defaultValue)
{
    const juce::String key (id);
    layout.add (std::make_unique<juce::AudioParameterBool> (
        pid (id), name, defaultValue,
        juce::AudioParameterBoolAttributes().withStringFromValueFunction (
            [key] (bool v, int) { return krvn::formatParameterValue (key, v ? 1.0f : 0.0f); })));
}

void addFloat (Layout& layout, const char* id, const juce::String& name, juce::NormalisableRange<float> range,
               float defaultValue)
{
    const juce::String key (id);
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        pid (id), name, range, defaultValue,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction (
            [key] (float v, int) { return krvn::formatParameterValue (key, v); })));
}

void addUnit (Layout& layout, const char* id, const juce::String& name, float defaultValue)
{
    addFloat (layout, id, name, { 0.0f, 1.0f }, defaultValue);
}

void addChoice (Layout& layout, const char* id, const juce::String& name, int defaultIndex)
{
    layout.add (std::make_unique<juce::AudioParameterChoice> (pid (id), name, krvn::getChoiceNames (id), defaultIndex));
}
} // namespace

const std::array<const char*, KorvalenProcessor::numParameters>& KorvalenProcessor::getParameterIds()
{
    static const std::array<const char*, numParameters> ids {
        "tapeOn", "squashOn", "phaseOn", "filterOn", "echoOn", "spaceOn", "panOn", "rotorOn",
        "tapeDrive", "tapeWear", "tapeAge", "squashAmount", "squashPump", "squashType", "phaseDepth", "phaseRate",
        "phaseType", "filterFreq", "filterMove", "filterRate", "filterType", "echoTime", "echoRepeats", "echoStereo",
        "spaceSize", "spaceType", "spaceMix", "panWidth", "panRate", "panShape", "rotorSpeed", "rotorDrive",
        "rotorBalance", "kaputt", "kick", "accidents", "order", "mix", "output", "input", "morph", "morphSync",
        "morphBars", "morphSeconds", "morphAuto", "mixMorph", "outLimit", "outMatch", "morphShape"
    };
    return ids;
}

Layout KorvalenProcessor::createParameterLayout()
{
    const krvn::SoundSettings d;
    Layout layout;

    for (int m = 0; m < 8; ++m)
        addBool (layout, krvn::getModuleOnParameterId (m), juce::String (krvn::getModuleName (m)) + " on",
                 d.isModuleOn (m));

    addUnit (layout, "tapeDrive", "Tape drive", d.tapeDrive);
    addUnit (layout, "tapeWear", "Tape wow", d.tapeWear);
    addChoice (layout, "tapeAge", "Tape age", d.tapeAge);
    addUnit (layout, "squashAmount", "Squash", d.squashAmount);
    addUnit (layout, "squashPump", "Squash pump", d.squashPump);
    addChoice (layout, "squashType", "Squash kind", d.squashType);
    addUnit (layout, "phaseDepth", "Phase depth", d.phaseDepth);
    addChoice (layout, "phaseRate", "Phase rate", d.phaseRate);
    addChoice (layout, "phaseType", "Phase type", d.phaseType);
    addUnit (layout, "filterFreq", "Filter frequency", d.filterFreq);
    addFloat (layout, "filterMove", "Filter move", { -1.0f, 1.0f }, d.filterMove);
    addChoice (layout, "filterRate", "Filter sweep", d.filterRate);
    addChoice (layout, "filterType", "Filter kind", d.filterType);
    addChoice (layout, "echoTime", "Echo time", d.echoTime);
    addUnit (layout, "echoRepeats", "Echo repeats", d.echoRepeats);
    addChoice (layout, "echoStereo", "Echo stereo", d.echoStereo);
    addUnit (layout, "spaceSize", "Space time", d.spaceSize);
    addChoice (layout, "spaceType", "Space kind", d.spaceType);
    addUnit (layout, "spaceMix", "Space mix", d.spaceMix);
    addUnit (layout, "panWidth", "Pan width", d.panWidth);
    addChoice (layout, "panRate", "Pan rate", d.panRate);
    addChoice (layout, "panShape", "Pan shape", d.panShape);
    addChoice (layout, "rotorSpeed", "Rotor speed", d.rotorSpeed);
    addUnit (layout, "rotorDrive", "Rotor drive", d.rotorDrive);
    addFloat (layout, "rotorBalance", "Rotor balance", { -1.0f, 1.0f }, d.rotorBalance);
    addUnit (layout, "kaputt", "Kaputt", d.kaputt);
    addBool (layout, "kick", "Shake", d.kick);
    addChoice (layout, "accidents", "Accidents", d.accidents);
    layout.add (std::make_unique<juce::AudioParameterInt> (
        pid ("order"), "Order", 0, krvn::ChainOrder::numOrders - 1, krvn::getDefaultOrderIndex(),
        juce::AudioParameterIntAttributes().withStringFromValueFunction (
            [] (int v, int) { return krvn::formatParameterValue ("order", (float) v); })));
    addUnit (layout, "mix", "Mix", d.mix);
    addFloat (layout, "output", "Output", { -12.0f, 12.0f }, d.output);
    addFloat (layout, "input", "Input", { -12.0f, 12.0f }, d.input);
    addUnit (layout, "morph", "Morph A > B", d.morph);
    addChoice (layout, "morphSync", "Morph glide", d.morphSync);
    addChoice (layout, "morphBars", "Morph glide bars", d.morphBars);
    // JUCE's skew for a centre of 2 s between 0.1 and 30.
    const float skew = (float) (std::log (0.5) / std::log (1.9 / 29.9));
    addFloat (layout, "morphSeconds", "Morph glide seconds", { 0.1f, 30.0f, 0.0f, skew }, d.morphSeconds);
    addBool (layout, "morphAuto", "Morph auto", d.morphAuto);
    addBool (layout, "mixMorph", "Mix morphs", d.mixMorph);
    addBool (layout, "outLimit", "Output limiter", d.outLimit);
    addBool (layout, "outMatch", "Output match", d.outMatch);
    addChoice (layout, "morphShape", "Morph auto shape", d.morphShape);
    return layout;
}

KorvalenProcessor::KorvalenProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "Korvalen", createParameterLayout()),
      presetManager (parameters, stateProperties)
{
    settingsFieldMap(); // built here, off the audio thread
    const auto& ids = getParameterIds();
    for (size_t i = 0; i < ids.size(); ++i)
    {
        rawValues[i] = parameters.getRawParameterValue (ids[i]);
        jassert (rawValues[i] != nullptr);
    }

    presetManager.onMorphLoaded = [this] { engine.autoHoldEnd.store (-1, std::memory_order_relaxed); };
    presetManager.onPresetNameChanged = [this]
    {
        if (! suppressProgramNotification)
        {
            const tolvane::platform::ProgramReport::Scope reporting (programReport);
            updateHostDisplay (ChangeDetails().withProgramChanged (true));
        }
    };
    presetManager.onSlotChanged = [this] { updateOtherSound(); };
    presetManager.onHold = [this] (bool on) { engine.hold.exchange (on); };

    // One generator per thread, seeded randomly on its first use there: instances made one after
    // the other draw consecutive values and so differ.
    thread_local juce::Random generator = []
    {
        juce::Random r;
        r.setSeedRandomly();
        return r;
    }();
    const int newSeed = generator.nextInt() & 0x7fffffff;

    stateProperties.set ("presetName", krvn::presets::getFactoryPresetName (0));
    stateProperties.set ("abSlot", 0);
    stateProperties.set ("abOther", juce::String());
    stateProperties.set ("seed", newSeed);
    engine.seed.store (newSeed, std::memory_order_relaxed);

    // Hosts that ask before preparing see the latency at 48 kHz; prepareToPlay reports the real one.
    setLatencySamples (krvn::dsp::TapeModule::computeBaseDelay (48000.0) + krvn::dsp::RotorModule::latencySamples);
}

KorvalenProcessor::~KorvalenProcessor() = default;

krvn::SoundSettings KorvalenProcessor::readSoundSettings() const
{
    krvn::SoundSettings s;
    for (int m = 0; m < 8; ++m)
        s.moduleOn (m) = raw (pTapeOn + m) > 0.5f;
    s.kick = raw (pKick) > 0.5f;
    s.morphAuto = raw (pMorphAuto) > 0.5f;
    s.mixMorph = raw (pMixMorph) > 0.5f;
    s.outLimit = raw (pOutLimit) > 0.5f;
    s.outMatch = raw (pOutMatch) > 0.5f;

    const auto& fields = settingsFieldMap();
    for (const auto& entry : fields.continuous)
        s.*(entry.field) = raw (entry.index);
    for (const auto& entry : fields.stepped)
        s.*(entry.field) = juce::roundToInt (raw (entry.index));

    s.output = raw (pOutput);
    s.input = raw (pInput);
    s.morph = raw (pMorph);
    s.morphSeconds = raw (pMorphSeconds);
    s.morphShape = juce::roundToInt (raw (pMorphShape));
    s.morphSync = juce::roundToInt (raw (pMorphSync));
    s.morphBars = juce::roundToInt (raw (pMorphBars));
    s.solo = solo.load (std::memory_order_relaxed);
    s.mono = mono.load (std::memory_order_relaxed);
    return s;
}

krvn::dsp::HostTransport KorvalenProcessor::readHostTransport (juce::AudioPlayHead* playHead)
{
    // A NaN position would otherwise stick in the morph and the song clock for good.
    krvn::dsp::HostTransport t;
    const auto host = tolvane::platform::readHostPosition (playHead);
    t.ppqValid = host.ppq.has_value();
    t.isPlaying = host.playing;
    t.ppqPosition = host.ppq.value_or (t.ppqPosition);
    t.bpm = host.bpm.value_or (t.bpm);
    t.barStartValid = host.lastBarStartPpq.has_value();
    t.ppqPositionOfLastBarStart = host.lastBarStartPpq.value_or (t.ppqPositionOfLastBarStart);
    if (host.timeSignature)
    {
        t.timeSigNumerator = host.timeSignature->numerator;
        t.timeSigDenominator = host.timeSignature->denominator;
    }
    return t;
}

void KorvalenProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    engine.currentSound = readSoundSettings();
    engine.prepare (sampleRate, maximumExpectedSamplesPerBlock);
    setLatencySamples (engine.getLatencySamples());
    prepared = true;
}

void KorvalenProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    tolvane::platform::silenceBadInput (buffer, getTotalNumInputChannels());

    if (! prepared)
    {
        buffer.clear();
        return;
    }

    if (! engine.hold.load())
        engine.currentSound = readSoundSettings();

    const auto transport = readHostTransport (getPlayHead());
    engine.process (buffer, getTotalNumInputChannels(), getTotalNumOutputChannels(), transport);
    tolvane::platform::clearIfNonFinite (*this, buffer);
}

void KorvalenProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    if (prepared)
        engine.processBypassed (buffer, getTotalNumInputChannels());
}

void KorvalenProcessor::reset()
{
    engine.currentSound = readSoundSettings();
    engine.reset();
}

bool KorvalenProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    if (in.isDisabled() || out.isDisabled())
        return false;
    if (out == juce::AudioChannelSet::mono())
        return in == juce::AudioChannelSet::mono();
    if (out == juce::AudioChannelSet::stereo())
        return in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo();
    return false;
}

juce::AudioProcessorEditor* KorvalenProcessor::createEditor()
{
    return new KorvalenEditor (*this);
}

int KorvalenProcessor::getNumPrograms() { return krvn::presets::getNumFactoryPresets(); }

// -1 while a user preset is loaded, so that a host's pick of the program it shows still loads it;
// the shown program while the wrapper reports it to the host (see ProgramReport).
int KorvalenProcessor::getCurrentProgram() { return programReport.answer (presetManager.getCurrentProgramIndex()); }

void KorvalenProcessor::setCurrentProgram (int index)
{
    if ((unsigned) index >= (unsigned) krvn::presets::getNumFactoryPresets())
        return;

    const tolvane::platform::ProgramChangeAnnouncer::Scope announce (programAnnouncer);
    const bool previous = suppressProgramNotification;
    suppressProgramNotification = true;
    presetManager.loadFactoryPreset (index);
    suppressProgramNotification = previous;
    programReport.programShown (index);
}

const juce::String KorvalenProcessor::getProgramName (int index)
{
    auto group = krvn::presets::getFactoryProgramGroup (index);
    if (group.isEmpty())
        group = "Start";
    return group + ": " + krvn::presets::getFactoryPresetName (index);
}
