/*
 * Hosts a VST3 module through JUCE and moves its state in and out. Loading scans the bundle and
 * instantiates the first class found. State is handled as the bare component chunk: reading
 * unwraps it from the host's XML, writing wraps it again, and a state file is converted to the
 * same kind of chunk.
 */
#include "PluginLoader.h"

LoadedPlugin loadPlugin (const juce::String& bundlePath, double sampleRate, int blockSize, juce::String& error)
{
    LoadedPlugin result;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    auto path = juce::File::getCurrentWorkingDirectory().getChildFile (bundlePath).getFullPathName();

    format.findAllTypesForFile (types, path);

    if (types.isEmpty())
    {
        error = "no VST3 plug-in found in " + path;
        return result;
    }

    result.description = *types.getFirst();
    // On failure the instance is null while description is already filled, so callers must test
    // instance.
    result.instance = format.createInstanceFromDescription (result.description, sampleRate, blockSize, error);
    return result;
}

juce::MemoryBlock getComponentState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);

    juce::MemoryBlock chunk;
    // A state that doesn't parse, or has no IComponent element, gives an empty chunk.
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* component = xml->getChildByName ("IComponent"))
            chunk.fromBase64Encoding (component->getAllSubText());

    return chunk;
}

void setComponentState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& chunk)
{
    juce::XmlElement state ("VST3PluginState");
    // MemoryBlock's Base64 text is JUCE's own format with a length prefix, so it must be paired
    // with fromBase64Encoding.
    state.createNewChildElement ("IComponent")->addTextElement (chunk.toBase64Encoding());

    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (state, hostState);
    plugin.setStateInformation (hostState.getData(), (int) hostState.getSize());
}

std::unique_ptr<juce::XmlElement> xmlFromChunk (const juce::MemoryBlock& chunk)
{
    return juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
}

// The mask clears the top bit: a hash of -1 becomes 2147483647, so the text never has a minus
// sign.
juce::String vst3IdForParameterId (const juce::String& parameterId)
{
    // JUCE's VST3 wrapper publishes each parameter under the 31-bit hash of its string ID.
    return juce::String ((juce::uint32) parameterId.hashCode() & 0x7fffffffu);
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& key)
{
    auto hashed = vst3IdForParameterId (key);

    for (auto* p : plugin.getParameters())
    {
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p);
        auto id = hosted != nullptr ? hosted->getParameterID() : juce::String (p->getParameterIndex());

        // The first match in parameter order wins, so an earlier parameter's name can hide a later
        // one's ID.
        if (id == key || id == hashed || p->getName (1024) == key)
            return p;
    }

    return nullptr;
}

// A saved chunk is taken as it is; any other file must be an XML document, which is put into
// JUCE's binary form the way a processor's own getStateInformation does.
bool stateChunkFromFile (const juce::File& file, juce::MemoryBlock& chunk)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes) || bytes.isEmpty())
        return false;

    // Magic and size take eight bytes; a shorter file goes to the XML parse instead.
    if (bytes.getSize() >= 8 && std::memcmp (bytes.getData(), "VC2!", 4) == 0)
    {
        chunk = std::move (bytes);
        return true;
    }

    auto xml = juce::parseXML (bytes.toString());
    if (xml == nullptr)
        return false;
    chunk.reset();
    juce::AudioProcessor::copyXmlToBinary (*xml, chunk);
    return true;
}
