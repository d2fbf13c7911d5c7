/*
 * Holds a tape plug-in's parameters, its current program and the audio steps around its engine.
 * Factory presets, preset files and host state all end up as parameter values, and the selection
 * records which sound they came from. Values from presets are snapped to legal steps before they
 * reach the host. For audio, prepareAudioPath must run first; copyInput then keeps the dry input,
 * and applyOutputGain scales the output with a smoothed gain.
 */
#include "plugins/wendrick/processor/TapeProcessor.h"

#include "plugins/wendrick/processor/TapePresetFiles.h"
#include "shared/platform/ParameterValues.h"
#include "shared/platform/PresetFiles.h"

#include <cmath>

namespace
{
const juce::Identifier programProperty ("program");
const juce::Identifier presetNameProperty ("presetName");

float snappedNormalised (const juce::RangedAudioParameter& parameter, float plainValue)
{
    // Hosts work in 0 to 1, while presets hold plain units. A pan of 33.4 snaps to 33 and becomes
    // 0.665.
    return parameter.convertTo0to1 (parameter.getNormalisableRange().snapToLegalValue (plainValue));
}
} // namespace

TapeProcessor::TapeProcessor (const TapeProduct& productToUse, juce::AudioProcessorValueTreeState::ParameterLayout layout)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, juce::Identifier (productToUse.stateType), std::move (layout)),
      product (productToUse)
{
    if (getLatencySamples() != latencySamples)
        setLatencySamples (latencySamples);
    // Starts on program 0 with its real values. The direct call leaves out the announcement made
    // by setCurrentProgram.
    if (! product.factoryPresets().empty())
        applyFactoryPreset (0);
}

TapeProcessor::~TapeProcessor() = default;

const juce::String TapeProcessor::getName() const
{
    return product.name;
}

int TapeProcessor::getNumPrograms()
{
    return (int) product.factoryPresets().size();
}

int TapeProcessor::getCurrentProgram()
{
    return selection.getProgram();
}

void TapeProcessor::setCurrentProgram (int index)
{
    // The unsigned cast turns a negative index into a huge one, so one comparison rejects both
    // ends.
    if ((unsigned) index >= (unsigned) product.factoryPresets().size())
        return;
    // Lives until the function returns, so it spans the parameter changes of the whole preset.
    const tolvane::platform::ProgramChangeAnnouncer::Scope announce (programAnnouncer);
    applyFactoryPreset (index);
}

const juce::String TapeProcessor::getProgramName (int index)
{
    const auto& presets = product.factoryPresets();
    if ((unsigned) index >= (unsigned) presets.size())
        return {};
    return presets[(size_t) index].name;
}

void TapeProcessor::applyFactoryPreset (int index)
{
    // The index is not checked here; callers must pass a valid one.
    const auto& preset = product.factoryPresets()[(size_t) index];
    // Set before the values, so a host that asks for the program during the notifications below
    // gets the new one.
    selection.set (index, preset.name);
    // A preset lists just some parameters; without this reset the others would keep values from
    // the previous sound.
    resetParametersToDefaults();
    for (const auto& [id, value] : preset.values)
        if (auto* parameter = parameters.getParameter (id))
            parameter->setValueNotifyingHost (snappedNormalised (*parameter, value));
}

void TapeProcessor::resetParametersToDefaults()
{
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ranged->setValueNotifyingHost (ranged->getDefaultValue());
}

void TapeProcessor::setParameterValue (const juce::String& parameterID, float plainValue)
{
    auto* parameter = parameters.getParameter (parameterID);
    // An unknown ID or a value that is not finite leaves everything as it was.
    if (parameter == nullptr || ! std::isfinite (plainValue))
        return;
    // The gesture marks the change as one user edit, which hosts use when recording automation.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (snappedNormalised (*parameter, plainValue));
    parameter->endChangeGesture();
}

float TapeProcessor::plainValue (const juce::String& parameterID) const
{
    auto* value = parameters.getRawParameterValue (parameterID);
    return value != nullptr ? value->load() : 0.0f;
}

juce::String TapeProcessor::getPresetName() const
{
    return selection.getName();
}

void TapeProcessor::markAsRandomSound()
{
    // isUserPresetLoaded compares against this exact name, so the two strings must stay equal.
    selection.set (-1, "Random");
    updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

void TapeProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The properties below go on this copy, not on the live parameter tree.
    auto state = parameters.copyState();
    // One snapshot, so the saved program and name belong together.
    const auto current = selection.get();
    state.setProperty (programProperty, current.program, nullptr);
    state.setProperty (presetNameProperty, current.name, nullptr);
    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void TapeProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    // Data that cannot be read or belongs to another product is refused before anything changes.
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (product.stateType))
        return;

    const auto stored = juce::ValueTree::fromXml (*xml);
    if (! stored.isValid())
        return;

    // Keep the tree's own type whatever the letter case of the stored root.
    juce::ValueTree tree (product.stateType);
    tree.copyPropertiesAndChildrenFrom (stored, nullptr);

    // A value that is not a finite number cannot be read: that parameter keeps its value.
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        // The loop runs backwards, so a removal does not shift the children still to be visited.
        const auto child = tree.getChild (i);
        if (child.hasProperty ("value") && ! std::isfinite ((double) child.getProperty ("value")))
            tree.removeChild (i, nullptr);
    }

    const int lastProgram = getNumPrograms() - 1;
    // A missing program counts as 0 and others are limited: with ten presets, 25 becomes 9. With
    // no presets lastProgram is -1, which leaves -1 as the one possible result.
    const int program = juce::jlimit (-1, lastProgram, tree.hasProperty (programProperty) ? (int) tree[programProperty] : 0);
    const juce::String name = tree.hasProperty (presetNameProperty) ? tree[presetNameProperty].toString()
                                                                     : (program >= 0 ? getProgramName (program) : juce::String());
    selection.set (program, name);
    // Comes after the removal loop, so children dropped there count as absent too.
    tolvane::platform::keepAbsentValues (tree, parameters);
    tolvane::platform::replaceStateExactly (parameters, tree);
}

juce::File TapeProcessor::savePresetFile (const juce::String& name)
{
    const auto safe = sanitisePresetName (name);
    // Nothing usable may remain of a name; an empty File tells the caller that nothing was saved.
    if (safe.isEmpty())
        return {};

    const auto folder = getUserPresetFolder (product);
    if (folder == juce::File() || folder.createDirectory().failed())
        return {};

    juce::XmlElement root (product.presetRoot);
    root.setAttribute ("name", safe);
    root.setAttribute ("version", product.version);
    for (auto* parameter : getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const auto& range = ranged->getNormalisableRange();
            // Stored in plain units and on a legal step, so a pan at position 0.665 is written as
            // 33.
            const float plain = range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, ranged->getValue())));
            auto* child = root.createNewChildElement ("Param");
            child->setAttribute ("id", ranged->getParameterID());
            child->setAttribute ("value", (double) plain);
        }
    }

    const auto fileName = safe + product.presetExtension;
    const auto target = folder.getChildFile (fileName);
    // Checked on the finished path, before anything is written.
    if (! tolvane::platform::isInsideFolder (target, folder))
        return {};

    // File names here are case-sensitive while the overwrite question is not: the old spelling goes.
    const auto sameNameOtherCase = tolvane::platform::findFileIgnoringCase (folder, fileName);
    // The old spelling was looked up before this write, since a later search could find the new
    // file instead. It is deleted after the write, so a failed save leaves the old preset in
    // place.
    if (! tolvane::platform::writeXmlSafely (root, target))
        return {};
    // Without the comparison with target, saving again under the same spelling would delete the
    // file just written.
    if (sameNameOtherCase != juce::File() && sameNameOtherCase != target)
        sameNameOtherCase.deleteFile();

    selection.set (-1, safe);
    return target;
}

bool TapeProcessor::loadPresetFile (const juce::File& file)
{
    const auto xml = tolvane::platform::readCompleteDocument (file);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (product.presetRoot))
        return false;

    // Runs once the root is accepted, so a refused file leaves the sound alone. Parameters the
    // file does not mention end up at their defaults.
    resetParametersToDefaults();
    for (auto* child : xml->getChildIterator())
    {
        if (! child->getTagName().equalsIgnoreCase ("Param"))
            continue;
        auto* parameter = parameters.getParameter (child->getStringAttribute ("id"));
        if (parameter == nullptr)
            continue;
        // Snapping brings a missing value into range: 0 for a low cut becomes 20 Hz.
        double value = child->getDoubleAttribute ("value", 0.0);
        if (! std::isfinite (value))
            value = 0.0; // unreadable, like a missing value
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (snappedNormalised (*parameter, (float) value));
        parameter->endChangeGesture();
    }

    // -1 marks a sound that is no factory program.
    selection.set (-1, tolvane::platform::presetNameFromFile (file));
    updateHostDisplay (ChangeDetails().withProgramChanged (true));
    return true;
}

bool TapeProcessor::deleteUserPreset (const juce::File& file)
{
    const auto folder = getUserPresetFolder (product);
    // Deletes nothing outside the product's own folder, and no directories.
    if (folder == juce::File() || ! tolvane::platform::isInsideFolder (file, folder) || file.isDirectory())
        return false;
    if (! file.deleteFile())
        return false;
    // The sound itself stays loaded. A factory program that happens to share the name keeps it.
    selection.clearNameIfUserPreset (tolvane::platform::presetNameFromFile (file));
    return true;
}

bool TapeProcessor::isUserPresetLoaded() const
{
    // Reads program and name in one snapshot, so a change between two reads cannot give a false
    // answer.
    const auto current = selection.get();
    return current.program < 0 && current.name.isNotEmpty() && current.name != "Random";
}

void TapeProcessor::prepareAudioPath (double sampleRate, int maximumBlockSize, float outputGainNow)
{
    // Keeps the buffer valid when the host announces a block size of 0.
    const int size = std::max (1, maximumBlockSize);
    // Allocates only when the size changes. copyInput never grows the buffer, so maximumBlockSize
    // must cover its largest n.
    if (inputCopy.getNumChannels() != 2 || inputCopy.getNumSamples() != size)
        inputCopy.setSize (2, size);
    inputCopy.clear();
    // A gain change takes 30 ms, about 1440 samples at 48 kHz. Setting current and target together
    // afterwards makes playback start at the right level without a ramp.
    outputGain.reset (sampleRate, 0.03);
    outputGain.setCurrentAndTargetValue (outputGainNow);
}

void TapeProcessor::copyInput (const juce::AudioBuffer<float>& buffer, int start, int n, int numInputChannels)
{
    // With no input the copy must be silenced, or it would still hold the previous block.
    if (numInputChannels <= 0)
    {
        inputCopy.clear (0, n);
        return;
    }
    // The copy begins at 0 whatever start is, so readers index it from the start of this section.
    inputCopy.copyFrom (0, 0, buffer, 0, start, n);
    // A mono input fills both channels; channels past the second are not copied.
    inputCopy.copyFrom (1, 0, buffer, numInputChannels >= 2 ? 1 : 0, start, n);
}

void TapeProcessor::applyOutputGain (juce::AudioBuffer<float>& buffer, int start, int n, int numChannels, float targetGain)
{
    if (targetGain != outputGain.getTargetValue())
        outputGain.setTargetValue (targetGain);

    // Once the ramp has ended the gain is constant, so whole channels can be scaled at once.
    if (! outputGain.isSmoothing())
    {
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.applyGain (ch, start, n, targetGain);
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        // Taken once per sample and shared by the channels. A call per channel would run through
        // the ramp too fast and give left and right different gains.
        const float g = outputGain.getNextValue();
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.getWritePointer (ch)[start + i] *= g;
    }
}
