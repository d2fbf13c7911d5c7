/*
 * Connects the signal chain to the host and looks after programs, user presets and saved state.
 * Each audio block reads the parameter atomics, runs the chain in slices, applies the smoothed
 * output gain and publishes the meter levels. Beside the live parameters stands presetState, a
 * reference of program, name and sound guarded by presetLock: loading a preset names it first,
 * then sends the values through the parameters and records what they became. Saved state carries
 * both, and the modified check compares them.
 */
#include "plugins/orlenby/processor/OrlenbyProcessor.h"
#include "plugins/orlenby/editor/OrlenbyEditor.h"
#include "plugins/orlenby/processor/OrlenbyPresetFiles.h"
#include "shared/platform/ParameterValues.h"
#include "shared/platform/PresetFiles.h"
#include "shared/platform/SaneInput.h"

#include <cmath>

namespace
{
// The atomic belongs to the value tree state. The constructor fetches each one once, so the audio
// thread reads values without looking up ids. The assertion catches a misspelt id in debug builds
// only.
std::atomic<float>* rawValue (juce::AudioProcessorValueTreeState& state, const char* id)
{
    auto* value = state.getRawParameterValue (id);
    jassert (value != nullptr);
    return value;
}

// A number read from a preset or a state: what is not a finite number counts as 0.
float finiteOrZero (double v)
{
    return std::isfinite (v) ? (float) v : 0.0f;
}

// In the order of soundParameterIds: tone and the six amounts at 0, the three mixes at 100. A
// preset or state that leaves out the mixes therefore gets them at full.
SoundValues defaultSound()
{
    return { 0, 0, 0, 0, 0, 0, 0, 100, 100, 100 };
}

// The meter's follower f <- f + (x - f) c over a block, x the mean square across the channels.
// Sample by sample each step waits on the one before; worked as f (1 - c)^16 plus the sixteen
// inputs weighted by c (1 - c)^m, only every sixteenth step waits, and the sums run side by side.
// Worked in double it differs from the float recursion by its rounding alone, about 1e-5 of the
// level (4e-5 dB), far below what a meter shows.
float followBlock (float start, float coeff, const float* const* channels, int numChannels, int n)
{
    constexpr int group = 16;
    // With no channels the divisor is still 1; the level is then 0 and the follower just decays.
    const float perChannel = 1.0f / (float) juce::jmax (numChannels, 1);
    const double c = coeff, keep = 1.0 - c;
    double weights[group]; // weights[j] = c (1 - c)^(group - 1 - j)
    double power = 1.0;
    for (int j = group - 1; j >= 0; --j)
    {
        weights[j] = c * power;
        power *= keep;
    }
    // After sixteen multiplications this is the share of the old follower that survives a group.
    // In a group of two with c = 0.5 the weights would be 0.25 and 0.5 and the old value would
    // keep 0.25, the same as two single steps.
    const double groupKeep = power;

    const auto level = [&] (int i) {
        float sum = 0.0f;
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const float x = channels[ch][i];
            sum += x * x;
        }
        return (double) (sum * perChannel);
    };
    double follower = start;
    int i = 0;
    for (; i + group <= n; i += group)
    {
        double parts[4] = {};
        for (int j = 0; j < group; ++j)
            parts[j & 3] += level (i + j) * weights[j];
        follower = follower * groupKeep + ((parts[0] + parts[1]) + (parts[2] + parts[3]));
    }
    // The last samples, fifteen at most, take the plain recursion, so a block may have any length.
    for (; i < n; ++i)
        follower += (level (i) - follower) * c;
    return (float) follower;
}
} // namespace

OrlenbyProcessor::OrlenbyProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "Orlenby", createParameterLayout())
{
    toneValue = rawValue (parameters, "tone");
    driveValue = rawValue (parameters, "drive");
    compValue = rawValue (parameters, "comp");
    chorusValue = rawValue (parameters, "chorus");
    doubleValue = rawValue (parameters, "double");
    slapValue = rawValue (parameters, "slap");
    spaceValue = rawValue (parameters, "space");
    compMixValue = rawValue (parameters, "comp_mix");
    echoMixValue = rawValue (parameters, "echo_mix");
    spaceMixValue = rawValue (parameters, "space_mix");
    outputValue = rawValue (parameters, "output");

    // The reference starts from the parameters' own defaults, so a new instance counts as
    // unmodified.
    presetState.program = 0;
    presetState.name = "Clean";
    presetState.sound = getCurrentSound();
}

OrlenbyProcessor::~OrlenbyProcessor() = default;

// Within 0.05 dB of zero the result is exactly 1, which lets processBlock skip its gain loop;
// outputToText shows the same span as 0.0 dB. Otherwise 6 dB gives 10^0.3, about 1.995, and -100
// dB or less gives silence.
float OrlenbyProcessor::outputGainFromDb (float dB)
{
    if (std::abs (dB) < 0.05f)
        return 1.0f;
    if (dB > -100.0f)
        return std::pow (10.0f, dB * 0.05f);
    return 0.0f;
}

// Scales the parameters to the ranges of the chain: tone from -50..50 to -1..1, the rest from
// 0..100 to 0..1. A tone of 25 becomes 0.5, a drive of 25 becomes 0.25.
ChainParameters OrlenbyProcessor::getChainParameters() const
{
    ChainParameters p;
    p.tone = toneValue->load() / 50.0f;
    p.drive = driveValue->load() * 0.01f;
    p.comp = compValue->load() * 0.01f;
    p.chorus = chorusValue->load() * 0.01f;
    p.doubleAmount = doubleValue->load() * 0.01f;
    p.slap = slapValue->load() * 0.01f;
    p.space = spaceValue->load() * 0.01f;
    p.compMix = compMixValue->load() * 0.01f;
    p.echoMix = echoMixValue->load() * 0.01f;
    p.spaceMix = spaceMixValue->load() * 0.01f;
    return p;
}

SoundValues OrlenbyProcessor::getCurrentSound() const
{
    SoundValues values {};
    for (size_t k = 0; k < soundParameterIds.size(); ++k)
        if (auto* v = parameters.getRawParameterValue (soundParameterIds[k]))
            values[k] = v->load();
    return values;
}

void OrlenbyProcessor::prepareToPlay (double sampleRate, int)
{
    chain.prepare (sampleRate);
    chain.setParameters (getChainParameters());
    chain.reset();
    // Gain changes ramp over 30 ms. The current value is set together with the target below, so
    // playback starts at the chosen gain instead of gliding to it.
    outputGain.reset (sampleRate, 0.03);
    meanSquare = 0.0f;
    // One-pole coefficient for a time constant of 65 ms. At 48 kHz that is 3120 samples, and the
    // coefficient is about 0.00032.
    meanSquareCoeff = (float) (1.0 - std::exp (-1.0 / (0.065 * sampleRate)));
    outputGain.setCurrentAndTargetValue (outputGainFromDb (outputValue->load()));
}

// Only the chain is cleared; the output gain ramp and the meter's follower keep their values.
void OrlenbyProcessor::reset()
{
    chain.reset();
}

void OrlenbyProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    tolvane::platform::silenceBadInput (buffer, getTotalNumInputChannels());
    const int n = buffer.getNumSamples();
    const int inputs = getTotalNumInputChannels();
    const int outputs = getTotalNumOutputChannels();

    // A mono input arrives in channel 0 alone, so it is copied to channel 1 before the chain works
    // on the pair.
    if (inputs == 1 && outputs > 1 && n > 0 && buffer.getNumChannels() > 1)
        buffer.copyFrom (1, 0, buffer, 0, 0, n);

    chain.setParameters (getChainParameters());

    // Two channels are used only when the layout and the buffer both have them; channels[1] stays
    // null otherwise, and the slices below pass that null on.
    const int chainChannels = juce::jmin (outputs > 1 ? 2 : 1, buffer.getNumChannels());
    if (chainChannels > 0)
    {
        float* channels[2] = { buffer.getWritePointer (0), chainChannels > 1 ? buffer.getWritePointer (1) : nullptr };
        // A host block may be longer than the chain takes at once, so it goes through in slices of
        // at most maxBlockSize, the last one shorter. All slices share the parameters read above.
        for (int offset = 0; offset < n; offset += SignalChain::maxBlockSize)
        {
            float* slice[2] = { channels[0] + offset, channels[1] != nullptr ? channels[1] + offset : nullptr };
            chain.process (slice, chainChannels, juce::jmin (SignalChain::maxBlockSize, n - offset));
        }
    }
    // This has to come before the meter: its follower builds on its own last value, and a NaN that
    // got in would never leave.
    tolvane::platform::clearIfNonFinite (*this, buffer);

    gainReductionDb.exchange (chain.compressor.gainReductionDb);

    const int k = juce::jmin (buffer.getNumChannels(), outputs);
    outputGain.setTargetValue (outputGainFromDb (outputValue->load()));
    // A settled gain of exactly 1 changes nothing, so the loop is skipped.
    if (outputGain.isSmoothing() || outputGain.getCurrentValue() != 1.0f)
    {
        float* const* write = buffer.getArrayOfWritePointers();
        for (int i = 0; i < n; ++i)
        {
            // One step of the ramp per sample frame, shared by the channels. Taking it inside the
            // channel loop would give left and right different gains and run the ramp too fast.
            const float g = outputGain.getNextValue();
            for (int c = 0; c < k; ++c)
                write[c][i] *= g;
        }
    }

    // Measured after the output gain, so the meter follows what leaves the plugin. Below 1e-12,
    // which is -120 dB, the follower drops to zero instead of decaying on and on.
    meanSquare = followBlock (meanSquare, meanSquareCoeff, buffer.getArrayOfReadPointers(), k, n);
    if (meanSquare < 1.0e-12f)
        meanSquare = 0.0f;
    outputMeanSquare.exchange (meanSquare);
}

juce::AudioProcessorEditor* OrlenbyProcessor::createEditor()
{
    return new OrlenbyEditor (*this);
}

// Mono into stereo is accepted because processBlock copies the single input to the second channel.
// Stereo into mono is refused, as nothing here sums two channels into one.
bool OrlenbyProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();

    if (out == juce::AudioChannelSet::mono())
        return in == juce::AudioChannelSet::mono();
    if (out == juce::AudioChannelSet::stereo())
        return in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo();
    return false;
}

// Program, name and sound change together under the lock, so a reader gets a matching set.
// processBlock does not take this lock.
void OrlenbyProcessor::setPresetState (const PresetState& s)
{
    const juce::ScopedLock lock (presetLock);
    presetState = s;
}

OrlenbyProcessor::PresetState OrlenbyProcessor::getPresetState() const
{
    const juce::ScopedLock lock (presetLock);
    return presetState;
}

OrlenbyProcessor::PresetSnapshot OrlenbyProcessor::getPresetSnapshot() const
{
    return getPresetState();
}

int OrlenbyProcessor::getLoadedProgram() const
{
    const juce::ScopedLock lock (presetLock);
    return presetState.program;
}

juce::String OrlenbyProcessor::getPresetName() const
{
    const juce::ScopedLock lock (presetLock);
    return presetState.name;
}

SoundValues OrlenbyProcessor::getPresetSound() const
{
    const juce::ScopedLock lock (presetLock);
    return presetState.sound;
}

int OrlenbyProcessor::getCurrentProgram()
{
    // -1 while a user preset is loaded: JUCE's VST3 wrapper passes on a host's program choice only
    // when it differs from the one reported, so claiming "Clean" would make choosing it do nothing.
    // While the wrapper reports it to the host, though, the program the host shows (see ProgramReport).
    return programReport.answer (getLoadedProgram());
}

// The scope must be open while updateHostDisplay runs, since getCurrentProgram answers differently
// while the change is being reported.
void OrlenbyProcessor::announceProgramChange()
{
    const tolvane::platform::ProgramReport::Scope reporting (programReport);
    updateHostDisplay (juce::AudioProcessor::ChangeDetails().withProgramChanged (true));
}

const juce::String OrlenbyProcessor::getProgramName (int index)
{
    if (index < 0 || index >= numFactoryPrograms)
        return {};
    return factoryPrograms[(size_t) index].name;
}

// Sends each value to its parameter as a complete gesture, so the host sees a finished edit.
// Values are snapped to the range and step first and then normalised, as the host interface works
// in 0 to 1: 130 for an amount becomes 100, then 1.0.
void OrlenbyProcessor::applySound (const SoundValues& values)
{
    for (size_t k = 0; k < soundParameterIds.size(); ++k)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters.getParameter (soundParameterIds[k]));
        if (parameter == nullptr)
            continue;

        const auto& range = parameter->getNormalisableRange();
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (values[k])));
        parameter->endChangeGesture();
    }

    // The reference holds the snapped values.
    const SoundValues applied = getCurrentSound();
    // Read back after snapping: a file value of 33.4 becomes 33, and keeping 33.4 as the reference
    // would make the untouched preset look modified. The lock is taken only now, so it is not held
    // while the host is notified.
    const juce::ScopedLock lock (presetLock);
    presetState.sound = applied;
}

// The host's way in, wrapped in an announcement scope. loadPresetEntry calls applyFactoryProgram
// without that scope.
void OrlenbyProcessor::setCurrentProgram (int index)
{
    const tolvane::platform::ProgramChangeAnnouncer::Scope announce (programAnnouncer);
    applyFactoryProgram (index);
}

void OrlenbyProcessor::applyFactoryProgram (int index)
{
    // The cast turns a negative index into a huge number, so one comparison rejects both ends; -1
    // becomes 4294967295.
    if ((unsigned) index >= (unsigned) numFactoryPrograms)
        return;

    const auto& program = factoryPrograms[(size_t) index];
    {
        // Set before the values go out, so a host that asks for the program during those
        // notifications gets the new one. The lock is released before applySound, which takes it
        // again for the sound.
        const juce::ScopedLock lock (presetLock);
        presetState.program = index;
        presetState.name = program.name;
    }
    programReport.programShown (index);

    // "output" is not part of a sound and keeps its value.
    applySound ({ program.tone, program.drive, program.comp, program.chorus, program.doubleAmount, program.slap,
                  program.space, 100.0f, 100.0f, 100.0f });
}

// The sound parameters move in steps of 1, so 0.25 is far above the rounding of the trip through 0
// to 1 and well below a real change. "output" is not compared.
bool OrlenbyProcessor::isSoundModified() const
{
    const auto current = getCurrentSound();
    const auto reference = getPresetSound();
    for (size_t k = 0; k < current.size(); ++k)
        if (std::abs (current[k] - reference[k]) > 0.25f)
            return true;
    return false;
}

juce::String OrlenbyProcessor::getCurrentCategory() const
{
    const int program = getLoadedProgram();
    if (program < 0 || program >= numFactoryPrograms)
        return {};
    return factoryPrograms[(size_t) program].category;
}

// Factory programs come first, then user files with program -1. The folder is listed again on each
// call, so an index is good only for the list it came from.
juce::Array<PresetEntry> OrlenbyProcessor::getPresetList() const
{
    juce::Array<PresetEntry> list;
    for (int k = 0; k < numFactoryPrograms; ++k)
        list.add ({ factoryPrograms[(size_t) k].name, k, {}, factoryPrograms[(size_t) k].category });

    for (const auto& file : tolvane::platform::listPresetFiles (getUserPresetFolder(), presetFileExtension))
        list.add ({ tolvane::platform::presetNameFromFile (file), -1, file, {} });

    return list;
}

bool OrlenbyProcessor::loadPresetEntry (const PresetEntry& entry)
{
    // A negative program marks a user file, the only kind whose loading is reported as failed
    // here.
    if (entry.program < 0)
        return loadPresetFile (entry.file);

    applyFactoryProgram (entry.program);
    return true;
}

OrlenbyProcessor::StepResult OrlenbyProcessor::stepPreset (int delta)
{
    StepResult result;
    const auto list = getPresetList();
    const int n = list.size();
    if (n == 0)
        return result;

    // Finds the place of the loaded preset, a factory program by number and a user preset by name.
    // Match stays -1 when it is not in the list, for instance after its file was deleted.
    const auto state = getPresetState();
    int match = -1;
    for (int i = 0; i < n; ++i)
    {
        const auto& e = list.getReference (i);
        const bool matches = state.program >= 0 ? e.program == state.program
                                                : (e.program < 0 && e.name == state.name);
        if (matches)
            match = i;
    }

    // The callback loads the entry at the place it is given, so a preset is already applied when
    // this returns; places that could not be read are passed on by name.
    const auto step = tolvane::platform::stepThroughPresets (n, match, delta, [this, &list] (int place)
                                                             { return loadPresetEntry (list.getReference (place)); });
    for (auto place : step.unreadable)
        result.unreadable.add (list.getReference (place).name);
    // The conditional picks one of the two flags and sets it; when nothing was loaded, neither is
    // touched.
    if (step.loaded >= 0)
        (list.getReference (step.loaded).program >= 0 ? result.loadedProgram : result.loadedFile) = true;
    return result;
}

// Returns an empty File when the name has nothing left after cleaning, when there is no usable
// folder or when writing fails. The preset reference changes only after a successful write.
juce::File OrlenbyProcessor::savePresetFile (const juce::String& name)
{
    const auto safe = cleanPresetName (name);
    if (safe.isEmpty())
        return {};

    const auto folder = getUserPresetFolder();
    if (folder == juce::File() || ! folder.createDirectory())
        return {};

    juce::XmlElement root ("OrlenbyPreset");
    // loadPresetFile takes the name from the file and reads neither of these attributes, so
    // renaming the file renames the preset.
    root.setAttribute ("name", safe);
    root.setAttribute ("version", "1.1.0");
    const auto current = getCurrentSound();
    for (size_t k = 0; k < soundParameterIds.size(); ++k)
    {
        auto* param = root.createNewChildElement ("Param");
        param->setAttribute ("id", soundParameterIds[k]);
        param->setAttribute ("value", (double) current[k]);
    }

    const auto target = folder.getChildFile (safe + presetFileExtension);
    // On a file system that tells letter case apart, saving "Lead Vox" over "lead vox" still
    // replaces that preset instead of adding a second one.
    const auto sameNameOtherCase = tolvane::platform::findFileIgnoringCase (folder, target.getFileName());

    if (! tolvane::platform::writeXmlSafely (root, target))
        return {};

    if (sameNameOtherCase != juce::File() && sameNameOtherCase.getFileName() != target.getFileName())
        sameNameOtherCase.deleteFile();

    // The saved sound becomes the new reference, so the preset counts as unmodified right after
    // saving.
    setPresetState ({ -1, safe, getCurrentSound() });
    return target;
}

// Nothing changes until the file has been read and its root tag accepted, so a failed load leaves
// the sound alone. Sound parameters the file does not name go to their defaults, unknown ids are
// skipped, and the last entry wins when an id appears twice.
bool OrlenbyProcessor::loadPresetFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return false;

    const auto xml = tolvane::platform::readCompleteDocument (file);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("OrlenbyPreset"))
        return false;

    SoundValues values = defaultSound();
    for (auto* child : xml->getChildIterator())
    {
        if (! child->getTagName().equalsIgnoreCase ("Param"))
            continue;

        const auto id = child->getStringAttribute ("id");
        for (size_t k = 0; k < soundParameterIds.size(); ++k)
            if (id == soundParameterIds[k])
                values[k] = finiteOrZero (child->getDoubleAttribute ("value", 0.0));
    }

    {
        const juce::ScopedLock lock (presetLock);
        presetState.program = -1;
        presetState.name = tolvane::platform::presetNameFromFile (file);
    }
    applySound (values);
    // Comes last, so the host finds the new name, program and values in place when it asks.
    announceProgramChange();
    return true;
}

// Only files inside the user preset folder are deleted. If the deleted preset was the loaded one,
// its name is cleared while program -1 and the reference sound remain, so what is heard does not
// change.
bool OrlenbyProcessor::deleteUserPreset (const juce::File& file)
{
    if (! tolvane::platform::isInsideFolder (file, getUserPresetFolder()))
        return false;
    if (! file.deleteFile())
        return false;

    const juce::ScopedLock lock (presetLock);
    if (presetState.program < 0 && presetState.name == tolvane::platform::presetNameFromFile (file))
        presetState.name = {};
    return true;
}

// Gives an empty File for a factory program, a preset without a name or a missing folder. Whether
// the file exists is not checked.
juce::File OrlenbyProcessor::getLoadedUserPresetFile() const
{
    const auto state = getPresetState();
    const auto folder = getUserPresetFolder();
    if (state.program >= 0 || state.name.isEmpty() || folder == juce::File())
        return {};

    // The name may come from a host state: it must not lead out of the preset folder.
    const auto file = folder.getChildFile (state.name + presetFileExtension);
    if (state.name.containsAnyOf ("/\\") || file.getParentDirectory() != folder)
        return {};
    return file;
}

void OrlenbyProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    auto state = parameters.copyState();
    const auto preset = getPresetState();

    // The reference sound is stored as ten numbers separated by spaces, in the order of
    // soundParameterIds, which setStateInformation splits again. The extra properties go on a copy
    // of the tree, not on the live one.
    juce::StringArray sound;
    for (float v : preset.sound)
        sound.add (juce::String (v));

    state.setProperty ("program", preset.program, nullptr);
    state.setProperty ("presetName", preset.name, nullptr);
    state.setProperty ("presetSound", sound.joinIntoString (" "), nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destination);
    programReport.stateExchanged (preset.program);
}

void OrlenbyProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Armed on every way out, a state turned away too: a host may hand its controller this very
    // state next, and must be told a program then.
    const juce::ScopeGuard reportState { [this] { programReport.stateExchanged (getLoadedProgram()); } };
    auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("Orlenby"))
        return;

    // A stored value that is not a finite number cannot be read; such a parameter, like one the
    // state does not name, keeps its present value (the value tree would reset it to default).
    for (auto* child = xml->getFirstChildElement(); child != nullptr;)
    {
        // Fetched before the removal, which deletes the child and its link to the next.
        auto* next = child->getNextElement();
        if (child->hasAttribute ("value") && ! std::isfinite (child->getDoubleAttribute ("value")))
            xml->removeChildElement (child, true);
        child = next;
    }

    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr || xml->getChildByAttribute ("id", ranged->paramID) != nullptr)
            continue;

        auto* kept = xml->createNewChildElement ("PARAM");
        kept->setAttribute ("id", ranged->paramID);
        // The tree holds plain values while getValue is normalised, so tone at its centre is
        // written as 0, not 0.5.
        kept->setAttribute ("value", (double) ranged->convertFrom0to1 (ranged->getValue()));
    }

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return;

    tolvane::platform::replaceStateExactly (parameters, tree);

    // A missing program counts as 0 and one beyond the list becomes the last; -1 stands for a user
    // preset. Without a stored name, the program's own name is used, or that of program 0 for -1.
    const int program = juce::jlimit (-1, numFactoryPrograms - 1, (int) tree.getProperty ("program", 0));
    juce::String name = tree.hasProperty ("presetName") ? tree.getProperty ("presetName").toString()
                                                        : getProgramName (program < 0 ? 0 : program);

    juce::StringArray tokens;
    tokens.addTokens (tree.getProperty ("presetSound", juce::String()).toString(), " ", "");

    SoundValues sound = defaultSound();
    // Seven values cover tone and the amounts and leave the mixes at 100: "0 35 20 0 0 0 40" means
    // drive 35, comp 20 and space 40.
    if (tokens.size() == 10 || tokens.size() == 7)
    {
        for (int k = 0; k < tokens.size(); ++k)
            sound[(size_t) k] = finiteOrZero (tokens[k].getDoubleValue());
    }
    else
    {
        // With any other count the restored parameters serve as the reference, so the state opens
        // as unmodified. This relies on the parameters having been replaced above.
        sound = getCurrentSound();
    }

    setPresetState ({ program, name, sound });
}
