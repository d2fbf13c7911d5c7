#include "Commands.h"
#include "PluginLoader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>
#include <iostream>

Options parseOptions (const juce::StringArray& args, const juce::StringArray& flagsWithoutValue)
{
    Options o;

    for (int i = 0; i < args.size(); ++i)
    {
        auto a = args[i];

        if (a.startsWith ("--") && a.length() > 2)
        {
            auto name = a.substring (2);

            if (flagsWithoutValue.contains (name))
                o.values.set (name, "1");
            else if (name == "set")
                o.sets.add (args[++i]);
            else if (name == "note")
                o.notes.add (args[++i]);
            else if (name == "cc")
                o.ccs.add (args[++i]);
            else
                o.values.set (name, args[++i]);
        }
        else
        {
            o.positional.add (a);
        }
    }

    return o;
}

namespace
{
void fail (const juce::String& message) { std::cerr << message << std::endl; }

// A steady transport for modules that follow the host tempo.
class FixedPlayHead : public juce::AudioPlayHead
{
public:
    FixedPlayHead (double bpmToUse, bool isPlaying) : bpm (bpmToUse), playing (isPlaying) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setIsPlaying (playing);
        info.setTimeInSamples (samplePosition);
        auto seconds = (double) samplePosition / sampleRate;
        info.setTimeInSeconds (seconds);
        auto ppq = seconds * bpm / 60.0;
        info.setPpqPosition (ppq);
        info.setPpqPositionOfLastBarStart (std::floor (ppq / 4.0) * 4.0);
        return info;
    }

    void advance (int samples) { samplePosition += samples; }

    double sampleRate = 48000.0;

private:
    double bpm;
    bool playing;
    juce::int64 samplePosition = 0;
};

// JUCE's VST3 wrapper reports a module's own parameter changes to the host from its message
// loop, so the host's view of them lags until the loop has run.
void settle()
{
    for (int i = 0; i < 5; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

bool applySets (juce::AudioPluginInstance& plugin, const juce::StringArray& sets)
{
    for (auto& s : sets)
    {
        auto key = s.upToFirstOccurrenceOf ("=", false, false);
        auto value = s.fromFirstOccurrenceOf ("=", false, false).getFloatValue();

        if (auto* p = findParameter (plugin, key))
        {
            p->beginChangeGesture();
            p->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, value));
            p->endChangeGesture();
        }
        else
        {
            fail ("no parameter " + key);
            return false;
        }
    }

    settle();
    return true;
}

// Everything a render sends as MIDI, timed in seconds: "--note key,velocity,start,length",
// "--cc channel,controller,value,time" and the events of "--midi file.mid".
bool collectMidi (const Options& o, juce::MidiMessageSequence& events)
{
    for (auto& n : o.notes)
    {
        auto parts = juce::StringArray::fromTokens (n, ",", {});
        if (parts.size() < 4)
            return (fail ("--note wants key,velocity,start,length"), false);
        auto key = parts[0].getIntValue();
        auto start = parts[2].getDoubleValue();
        events.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) juce::jlimit (1, 127, parts[1].getIntValue())), start);
        events.addEvent (juce::MidiMessage::noteOff (1, key), start + parts[3].getDoubleValue());
    }

    for (auto& c : o.ccs)
    {
        auto parts = juce::StringArray::fromTokens (c, ",", {});
        if (parts.size() < 4)
            return (fail ("--cc wants channel,controller,value,time"), false);
        events.addEvent (juce::MidiMessage::controllerEvent (juce::jlimit (1, 16, parts[0].getIntValue()), parts[1].getIntValue(), parts[2].getIntValue()),
                         parts[3].getDoubleValue());
    }

    if (o.values.containsKey ("midi"))
    {
        juce::FileInputStream in (juce::File::getCurrentWorkingDirectory().getChildFile (o.get ("midi")));
        juce::MidiFile file;
        if (! in.openedOk() || ! file.readFrom (in))
            return (fail ("cannot read " + o.get ("midi")), false);

        file.convertTimestampTicksToSeconds();
        for (int t = 0; t < file.getNumTracks(); ++t)
            for (auto* e : *file.getTrack (t))
                if (! e->message.isMetaEvent())
                    events.addEvent (e->message);
    }

    events.sort();
    return true;
}

void addMidiForBlock (juce::MidiBuffer& midi, const juce::MidiMessageSequence& events, juce::int64 blockStart, int blockLength, double rate)
{
    for (auto* e : events)
    {
        auto at = (juce::int64) std::llround (e->message.getTimeStamp() * rate);
        if (at >= blockStart && at < blockStart + blockLength)
            midi.addEvent (e->message, (int) (at - blockStart));
    }
}

bool chooseLayout (juce::AudioPluginInstance& plugin, int inputChannels)
{
    auto layout = plugin.getBusesLayout();

    if (layout.inputBuses.size() > 0)
        layout.inputBuses.getReference (0) = inputChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    if (layout.outputBuses.size() > 0)
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();

    if (plugin.checkBusesLayoutSupported (layout) && plugin.setBusesLayout (layout))
        return true;

    // Fall back to whatever the module starts with.
    return true;
}

double threadCpuSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec * 1.0e-9;
}

// Every thread of the process: a module's own worker threads count towards its cost.
double processCpuSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec * 1.0e-9;
}

double peakResidentMegabytes()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_maxrss / 1024.0; // kilobytes on Linux
}

double residentMegabytes()
{
    long pages = 0, resident = 0;
    if (auto* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (f);
    }
    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

juce::var layoutsOf (juce::AudioPluginInstance& plugin)
{
    using Set = juce::AudioChannelSet;
    struct Case { const char* name; Set in, out; };
    const Case cases[] = {
        { "mono>mono", Set::mono(), Set::mono() },
        { "mono>stereo", Set::mono(), Set::stereo() },
        { "stereo>stereo", Set::stereo(), Set::stereo() },
        { "stereo>mono", Set::stereo(), Set::mono() },
        { "none>stereo", Set::disabled(), Set::stereo() },
        { "none>mono", Set::disabled(), Set::mono() },
        { "stereo>none", Set::stereo(), Set::disabled() },
        { "mono>none", Set::mono(), Set::disabled() },
    };

    auto* layouts = new juce::DynamicObject();
    auto original = plugin.getBusesLayout();

    for (auto& c : cases)
    {
        auto layout = original;
        bool applicable = true;

        if (layout.inputBuses.size() > 0)
            layout.inputBuses.getReference (0) = c.in;
        else if (! c.in.isDisabled())
            applicable = false;

        if (layout.outputBuses.size() > 0)
            layout.outputBuses.getReference (0) = c.out;
        else if (! c.out.isDisabled())
            applicable = false;

        layouts->setProperty (c.name, applicable && plugin.checkBusesLayoutSupported (layout));
    }

    plugin.setBusesLayout (original);
    return juce::var (layouts);
}

juce::var parametersOf (juce::AudioPluginInstance& plugin)
{
    juce::Array<juce::var> list;

    for (auto* p : plugin.getParameters())
    {
        auto* o = new juce::DynamicObject();
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p);
        o->setProperty ("index", p->getParameterIndex());
        o->setProperty ("id", hosted != nullptr ? hosted->getParameterID() : juce::String (p->getParameterIndex()));
        o->setProperty ("name", p->getName (1024));
        o->setProperty ("defaultValue", p->getDefaultValue());
        o->setProperty ("value", p->getValue());
        o->setProperty ("text", p->getText (p->getValue(), 1024));
        o->setProperty ("defaultText", p->getText (p->getDefaultValue(), 1024));
        o->setProperty ("numSteps", p->getNumSteps());
        o->setProperty ("discrete", p->isDiscrete());
        o->setProperty ("boolean", p->isBoolean());
        o->setProperty ("label", p->getLabel());
        list.add (juce::var (o));
    }

    return list;
}

juce::var valuesOf (juce::AudioPluginInstance& plugin)
{
    juce::Array<juce::var> values;
    for (auto* p : plugin.getParameters())
        values.add (p->getValue());
    return values;
}

int loadOrFail (LoadedPlugin& loaded, const juce::String& path, double rate, int block)
{
    juce::String error;
    loaded = loadPlugin (path, rate, block, error);

    if (loaded.instance == nullptr)
    {
        fail ("cannot load " + path + ": " + error);
        return 2;
    }

    return 0;
}

// Parameter changes a host makes reach a VST3 module with its next process call; an empty
// block delivers them without playing anything.
void flushParameterChanges (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> empty (juce::jmax (2, plugin.getTotalNumOutputChannels()), 0);
    juce::MidiBuffer none;
    plugin.processBlock (empty, none);
    settle();
}

// A host in a session keeps processing: one block of silence lets a module take in what the
// options changed (some read parameter changes only from a block that holds samples).
void processSilence (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> silence (juce::jmax (2, juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels())), 512);
    silence.clear();
    juce::MidiBuffer none;
    plugin.processBlock (silence, none);
    settle();
}

bool applyProgramOption (juce::AudioPluginInstance& plugin, const Options& o)
{
    if (! o.values.containsKey ("program"))
        return true;

    auto program = o.get ("program").getIntValue();
    if (program < 0 || program >= plugin.getNumPrograms())
    {
        fail ("no program " + juce::String (program));
        return false;
    }

    plugin.setCurrentProgram (program);
    // Twice: a module that follows its new program on a timer tells the host then, and the
    // host's next process call must carry those values, not older ones still queued.
    settle();
    settle();
    return true;
}
} // namespace

int runInfo (const juce::StringArray& args)
{
    auto o = parseOptions (args);
    if (o.positional.size() < 1)
        return (fail ("usage: plughost info X.vst3 [--program N]"), 64);

    LoadedPlugin loaded;
    if (auto r = loadOrFail (loaded, o.positional[0], 48000.0, 512))
        return r;

    auto& plugin = *loaded.instance;
    if (! applyProgramOption (plugin, o))
        return 1;

    plugin.prepareToPlay (48000.0, 512);

    auto* root = new juce::DynamicObject();
    root->setProperty ("name", loaded.description.name);
    root->setProperty ("vendor", loaded.description.manufacturerName);
    root->setProperty ("version", loaded.description.version);
    root->setProperty ("category", loaded.description.category);
    root->setProperty ("isInstrument", loaded.description.isInstrument);
    root->setProperty ("uniqueId", loaded.description.uniqueId);
    root->setProperty ("latencySamples", plugin.getLatencySamples());
    root->setProperty ("tailSeconds", plugin.getTailLengthSeconds());
    root->setProperty ("acceptsMidi", plugin.acceptsMidi());
    root->setProperty ("producesMidi", plugin.producesMidi());
    root->setProperty ("inputBuses", plugin.getBusCount (true));
    root->setProperty ("outputBuses", plugin.getBusCount (false));
    root->setProperty ("inputChannels", plugin.getTotalNumInputChannels());
    root->setProperty ("outputChannels", plugin.getTotalNumOutputChannels());
    root->setProperty ("hasEditor", plugin.hasEditor());

    juce::StringArray busNames;
    for (int i = 0; i < plugin.getBusCount (true); ++i)
        busNames.add ("in:" + plugin.getBus (true, i)->getName());
    for (int i = 0; i < plugin.getBusCount (false); ++i)
        busNames.add ("out:" + plugin.getBus (false, i)->getName());
    juce::Array<juce::var> buses;
    for (auto& b : busNames)
        buses.add (b);
    root->setProperty ("buses", buses);

    root->setProperty ("parameters", parametersOf (plugin));

    juce::Array<juce::var> programs;
    for (int i = 0; i < plugin.getNumPrograms(); ++i)
        programs.add (plugin.getProgramName (i));
    root->setProperty ("programs", programs);
    root->setProperty ("currentProgram", plugin.getCurrentProgram());

    plugin.releaseResources();
    root->setProperty ("layouts", layoutsOf (plugin));

    std::cout << juce::JSON::toString (juce::var (root)) << std::endl;
    return 0;
}

// A saved state also carries what no parameter shows (a module's random seed, the effects in a
// rack), so two builds can be made to render, bench or draw the very same thing.
bool applyStateOption (juce::AudioPluginInstance& plugin, const Options& o)
{
    if (! o.values.containsKey ("state"))
        return true;
    juce::MemoryBlock chunk;
    if (! stateChunkFromFile (juce::File::getCurrentWorkingDirectory().getChildFile (o.get ("state")), chunk))
        return (fail ("cannot read a state from " + o.get ("state")), false);
    setComponentState (plugin, chunk);
    return true;
}

int runRender (const juce::StringArray& args)
{
    auto o = parseOptions (args);
    if (o.positional.size() < 3)
        return (fail ("usage: plughost render X.vst3 [--program N] [--set id=value]... [--rate R] [--block B] [--bpm T] [--seconds S] [--state F] [--note key,vel,start,len]... [--cc ch,num,value,time]... [--midi file.mid] in.wav|- out.wav"), 64);

    auto inPath = o.positional[1];
    auto outFile = juce::File::getCurrentWorkingDirectory().getChildFile (o.positional[2]);

    juce::AudioBuffer<float> input;
    double rate = o.get ("rate", "48000").getDoubleValue();

    if (inPath != "-")
    {
        juce::WavAudioFormat wav;
        auto inFile = juce::File::getCurrentWorkingDirectory().getChildFile (inPath);
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (inFile.createInputStream().release(), true));
        if (reader == nullptr)
            return (fail ("cannot read " + inPath), 1);

        input.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&input, 0, (int) reader->lengthInSamples, 0, true, true);
        if (! o.values.containsKey ("rate"))
            rate = reader->sampleRate;
    }
    else
    {
        auto seconds = o.get ("seconds", "2").getDoubleValue();
        input.setSize (2, (int) std::llround (seconds * rate));
        input.clear();
    }

    auto block = juce::jmax (1, o.get ("block", "512").getIntValue());

    LoadedPlugin loaded;
    if (auto r = loadOrFail (loaded, o.positional[0], rate, block))
        return r;

    auto& plugin = *loaded.instance;
    chooseLayout (plugin, input.getNumChannels());

    plugin.setNonRealtime (true);
    plugin.prepareToPlay (rate, block);

    // A host-chosen program reaches the module with the next process call; flush it with an
    // empty block so "--set" values given with it are applied on top of the program.
    if (! applyProgramOption (plugin, o))
        return 1;
    flushParameterChanges (plugin);
    if (! applySets (plugin, o.sets))
        return 1;

    if (! applyStateOption (plugin, o))
        return 1;

    // Start the render as a reopened project would: prepared with the chosen values in place,
    // not gliding over from the values the module was created with.
    if (o.values.containsKey ("program") || o.values.containsKey ("state") || ! o.sets.isEmpty())
    {
        flushParameterChanges (plugin);
        plugin.releaseResources();
        plugin.prepareToPlay (rate, block);
    }

    std::unique_ptr<FixedPlayHead> playHead;
    if (o.values.containsKey ("bpm"))
    {
        playHead = std::make_unique<FixedPlayHead> (o.get ("bpm").getDoubleValue(), true);
        playHead->sampleRate = rate;
        plugin.setPlayHead (playHead.get());
    }

    juce::MidiMessageSequence events;
    if (! collectMidi (o, events))
        return 1;
    auto channels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    auto outChannels = juce::jmax (1, plugin.getTotalNumOutputChannels());
    auto length = input.getNumSamples();
    juce::AudioBuffer<float> output (outChannels, length);
    juce::AudioBuffer<float> work (channels, block);
    juce::MidiBuffer midi;

    for (int start = 0; start < length; start += block)
    {
        auto n = juce::jmin (block, length - start);
        work.setSize (channels, n, false, false, true);
        work.clear();

        for (int ch = 0; ch < plugin.getTotalNumInputChannels(); ++ch)
            work.copyFrom (ch, 0, input, juce::jmin (ch, input.getNumChannels() - 1), start, n);

        midi.clear();
        addMidiForBlock (midi, events, start, n, rate);
        plugin.processBlock (work, midi);

        for (int ch = 0; ch < outChannels; ++ch)
            output.copyFrom (ch, start, work, ch, 0, n);

        if (playHead != nullptr)
            playHead->advance (n);
    }

    plugin.releaseResources();

    outFile.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream (outFile.createOutputStream().release());
    if (stream == nullptr)
        return (fail ("cannot write " + outFile.getFullPathName()), 1);

    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned int) outChannels, 32, {}, 0));
    if (writer == nullptr)
        return (fail ("cannot write " + outFile.getFullPathName()), 1);

    stream.release();
    writer->writeFromAudioSampleBuffer (output, 0, length);
    return 0;
}

int runState (const juce::StringArray& args)
{
    auto o = parseOptions (args);
    if (o.positional.size() < 2)
        return (fail ("usage: plughost state X.vst3 save F | load F | xml | roundtrip [--program N] [--set id=value]..."), 64);

    auto path = o.positional[0];
    auto action = o.positional[1];

    LoadedPlugin first;
    if (auto r = loadOrFail (first, path, 48000.0, 512))
        return r;

    auto& plugin = *first.instance;

    // Prepared as in a host's session, so every change the options make reaches the module
    // with a process call, also a value the module's edit controller took for unchanged.
    plugin.prepareToPlay (48000.0, 512);
    if (! applyProgramOption (plugin, o))
        return 1;
    processSilence (plugin);
    if (! applySets (plugin, o.sets))
        return 1;
    processSilence (plugin);

    if (action == "save" || action == "xml")
    {
        auto chunk = getComponentState (plugin);

        if (action == "xml")
        {
            auto xml = xmlFromChunk (chunk);
            if (xml == nullptr)
                return (fail ("the state is no XML document"), 1);
            std::cout << xml->toString() << std::endl;
            return 0;
        }

        if (o.positional.size() < 3)
            return (fail ("save needs a file"), 64);
        auto file = juce::File::getCurrentWorkingDirectory().getChildFile (o.positional[2]);
        return file.replaceWithData (chunk.getData(), chunk.getSize()) ? 0 : 1;
    }

    if (action == "load")
    {
        if (o.positional.size() < 3)
            return (fail ("load needs a file"), 64);

        juce::MemoryBlock chunk;
        auto file = juce::File::getCurrentWorkingDirectory().getChildFile (o.positional[2]);
        if (! file.loadFileAsData (chunk))
            return (fail ("cannot read " + file.getFullPathName()), 1);

        auto before = getComponentState (plugin);
        setComponentState (plugin, chunk);
        settle();
        auto after = getComponentState (plugin);

        auto* root = new juce::DynamicObject();
        root->setProperty ("changed", before != after);
        root->setProperty ("currentProgram", plugin.getCurrentProgram());
        root->setProperty ("parameters", parametersOf (plugin));
        if (auto xml = xmlFromChunk (after))
            root->setProperty ("xml", xml->toString());
        std::cout << juce::JSON::toString (juce::var (root)) << std::endl;
        return 0;
    }

    if (action == "roundtrip")
    {
        auto chunk = getComponentState (plugin);
        auto values = valuesOf (plugin);

        LoadedPlugin second;
        if (auto r = loadOrFail (second, path, 48000.0, 512))
            return r;

        setComponentState (*second.instance, chunk);
        settle();
        auto again = getComponentState (*second.instance);
        auto valuesAgain = valuesOf (*second.instance);

        auto* root = new juce::DynamicObject();
        root->setProperty ("bytes", (int) chunk.getSize());
        root->setProperty ("bytesEqual", chunk == again);
        root->setProperty ("valuesEqual", values == valuesAgain);

        juce::Array<juce::var> differences;
        auto& params = plugin.getParameters();
        for (int i = 0; i < juce::jmin (params.size(), valuesAgain.size()); ++i)
            if (values[i] != valuesAgain[i])
                differences.add (params[i]->getName (256) + ": " + values[i].toString() + " / " + valuesAgain[i].toString());
        root->setProperty ("differences", differences);
        root->setProperty ("currentProgram", plugin.getCurrentProgram());
        root->setProperty ("currentProgramAfter", second.instance->getCurrentProgram());
        std::cout << juce::JSON::toString (juce::var (root)) << std::endl;
        return chunk == again && values == valuesAgain ? 0 : 1;
    }

    return (fail ("unknown state action " + action), 64);
}

// A host that steps through the program list: each pick, then one block and one short turn of
// the message loop, as a host busy playing gives it; the module's own state and the host's view
// of every parameter after each, and once more after the last pick has played a while.
int runPrograms (const juce::StringArray& args)
{
    auto o = parseOptions (args, { "reference" });
    if (o.positional.size() < 1)
        return (fail ("usage: plughost programs X.vst3 [--turn-ms T] [--settle-blocks N] [--rounds R] [--reference]"), 64);

    LoadedPlugin loaded;
    if (auto r = loadOrFail (loaded, o.positional[0], 48000.0, 512))
        return r;

    auto& plugin = *loaded.instance;
    chooseLayout (plugin, 2);
    plugin.prepareToPlay (48000.0, 512);

    const auto turnMs = juce::jmax (0, o.get ("turn-ms", "30").getIntValue());
    const auto settleBlocks = juce::jmax (1, o.get ("settle-blocks", "5").getIntValue());
    const auto rounds = juce::jmax (1, o.get ("rounds", "1").getIntValue());
    juce::AudioBuffer<float> buffer (juce::jmax (2, juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels())), 512);
    juce::MidiBuffer midi;
    juce::Random noise (7);
    auto playBlockAndTurn = [&]
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, ch < plugin.getTotalNumInputChannels() ? 0.2f * (noise.nextFloat() - 0.5f) : 0.0f);
        midi.clear();
        plugin.processBlock (buffer, midi);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (turnMs);
    };
    auto snapshot = [&] (int program)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("program", program);
        auto xml = xmlFromChunk (getComponentState (plugin));
        entry->setProperty ("xml", xml != nullptr ? xml->toString() : juce::String());
        entry->setProperty ("values", valuesOf (plugin));
        return juce::var (entry);
    };

    playBlockAndTurn();
    juce::Array<juce::var> picks;
    for (int round = 0; round < rounds; ++round)
    {
        for (int program = 0; program < plugin.getNumPrograms(); ++program)
        {
            plugin.setCurrentProgram (program);
            playBlockAndTurn();
            picks.add (snapshot (program));
        }
    }

    // With "--reference": what a second instance holds after the same picks made at leisure,
    // each followed by several blocks and longer turns, so nothing the module tells late is
    // still on its way when its state is read.
    if (o.flag ("reference"))
    {
        LoadedPlugin slow;
        if (auto r = loadOrFail (slow, o.positional[0], 48000.0, 512))
            return r;
        auto& other = *slow.instance;
        chooseLayout (other, 2);
        other.prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> silence (buffer.getNumChannels(), 512);
        auto settle = [&]
        {
            for (int i = 0; i < settleBlocks; ++i)
            {
                silence.clear();
                midi.clear();
                other.processBlock (silence, midi);
                juce::MessageManager::getInstance()->runDispatchLoopUntil (juce::jmax (turnMs, 20));
            }
        };
        settle();
        for (auto& pick : picks)
        {
            other.setCurrentProgram ((int) pick["program"]);
            settle();
            auto xml = xmlFromChunk (getComponentState (other));
            pick.getDynamicObject()->setProperty ("referenceXml", xml != nullptr ? xml->toString() : juce::String());
            pick.getDynamicObject()->setProperty ("referenceValues", valuesOf (other));
        }
        other.releaseResources();
    }
    for (int i = 0; i < settleBlocks; ++i)
        playBlockAndTurn();

    auto* root = new juce::DynamicObject();
    root->setProperty ("picks", picks);
    root->setProperty ("settled", snapshot (plugin.getNumPrograms() - 1));
    plugin.releaseResources();
    std::cout << juce::JSON::toString (juce::var (root)) << std::endl;
    return 0;
}

// A host goes on playing in real time while a module finishes what its prepareToPlay started on
// other threads. Waiting until the process uses less than a quarter of a core (at most 2 s) keeps
// that one-off work out of the per-second figures and lets the memory figure include what it
// builds. Returns its CPU time.
static double waitForBackgroundWork()
{
    const auto start = processCpuSeconds();
    for (int i = 0; i < 40; ++i)
    {
        const auto before = processCpuSeconds();
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        if (processCpuSeconds() - before < 0.0125)
            break;
    }
    return processCpuSeconds() - start;
}

// The share of a block's deadline that its longest blocks took: the longest, and the one that
// only a thousandth of the blocks exceed.
struct BlockShares
{
    double longest = 0.0;
    double percentile999 = 0.0;
};

static BlockShares blockShares (std::vector<double> seconds, double deadline)
{
    BlockShares shares;
    if (seconds.empty() || deadline <= 0.0)
        return shares;
    std::sort (seconds.begin(), seconds.end());
    const auto rank = (size_t) std::ceil (0.999 * (double) seconds.size());
    shares.longest = seconds.back() / deadline;
    shares.percentile999 = seconds[std::clamp (rank, (size_t) 1, seconds.size()) - 1] / deadline;
    return shares;
}

// "A,B": A seconds of noise, then B seconds of silence, over and over.
static bool parsePauses (const juce::String& text, double& noiseSeconds, double& silenceSeconds)
{
    auto parts = juce::StringArray::fromTokens (text, ",", {});
    if (parts.size() != 2)
        return false;
    noiseSeconds = parts[0].getDoubleValue();
    silenceSeconds = parts[1].getDoubleValue();
    return std::isfinite (noiseSeconds) && std::isfinite (silenceSeconds) && noiseSeconds > 0.0 && silenceSeconds >= 0.0;
}

int runBench (const juce::StringArray& args)
{
    auto o = parseOptions (args, { "paced" });
    if (o.positional.size() < 1)
        return (fail ("usage: plughost bench X.vst3 [--program N] [--set id=value]... [--state F] [--seconds S] [--block N] [--pauses NOISE,SILENCE] [--warmup BLOCKS] [--bpm T] [--paced] [--instances N]"), 64);
    // --paced hands the blocks at the rate a host plays them instead of as fast as possible, so a
    // module's own threads get the wall time they would have in a session.
    const bool paced = o.get ("paced", "0") == "1";

    const double rate = 48000.0;
    const int block = o.get ("block", "512").getIntValue();
    if (block < 1 || block > 8192)
        return (fail ("--block wants 1..8192 samples"), 64);
    auto seconds = juce::jmax (0.1, o.get ("seconds", "10").getDoubleValue());
    // The first blocks of a session fill caches and let a module settle; a host's dropouts that
    // matter come later, so the longest blocks are taken after them.
    const int warmupBlocks = juce::jmax (0, o.get ("warmup", "50").getIntValue());

    double noiseSeconds = 0.0, silenceSeconds = 0.0;
    const bool pauses = o.values.containsKey ("pauses");
    if (pauses && ! parsePauses (o.get ("pauses"), noiseSeconds, silenceSeconds))
        return (fail ("--pauses wants noise,silence seconds"), 64);
    const auto noiseSamples = (juce::int64) std::llround (noiseSeconds * rate);
    const auto cycleSamples = noiseSamples + (juce::int64) std::llround (silenceSeconds * rate);

    // Copies of the module played side by side on the one thread, as a host plays one effect on
    // several tracks, each its own blocks of the same input. The figures of the first are the
    // bench's own; the copies give a block's steady cost beside them (see below).
    const int instanceCount = o.get ("instances", "1").getIntValue();
    if (instanceCount < 1 || instanceCount > 8)
        return (fail ("--instances wants 1..8"), 64);

    const auto residentBeforeLoad = residentMegabytes();

    std::vector<LoadedPlugin> loaded ((size_t) instanceCount);
    for (auto& each : loaded)
    {
        if (auto r = loadOrFail (each, o.positional[0], rate, block))
            return r;
        chooseLayout (*each.instance, 2);
        if (! applyProgramOption (*each.instance, o) || ! applySets (*each.instance, o.sets) || ! applyStateOption (*each.instance, o))
            return 1;
    }

    auto& plugin = *loaded.front().instance;
    FixedPlayHead playHead (o.get ("bpm", "120").getDoubleValue(), true);
    for (auto& each : loaded)
    {
        each.instance->setPlayHead (&playHead);
        each.instance->prepareToPlay (rate, block);
    }
    const auto settleCpu = waitForBackgroundWork();

    auto channels = juce::jmax (2, juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()));
    juce::AudioBuffer<float> input (channels, block), buffer (channels, block);
    juce::MidiBuffer midi;
    juce::Random random (1);
    auto totalBlocks = (int) std::ceil (seconds * rate / block);
    // Per copy, the CPU time of each block after the warm-up; the first copy's wall time too.
    std::vector<std::vector<double>> blockCpu ((size_t) instanceCount);
    std::vector<double> blockWall;
    for (auto& times : blockCpu)
        times.reserve ((size_t) totalBlocks);
    blockWall.reserve ((size_t) totalBlocks);

    // An instrument gets eight held keys and a burst of four short notes about every second.
    const bool instrument = plugin.acceptsMidi() && plugin.getTotalNumInputChannels() == 0;
    const int chord[] = { 48, 52, 55, 60, 64, 67, 71, 74 };
    // Times within each period of 48128 samples (94 blocks of 512).
    struct BurstEvent
    {
        juce::int64 at;
        bool on;
    };
    static constexpr juce::int64 burstPeriod = 48128;
    static constexpr BurstEvent burst[] = { { 24064, true }, { 30720, false } };
    const auto addBurstEvents = [&] (juce::int64 blockStart) {
        for (int k = 0; k < 4; ++k)
            for (const auto& e : burst)
            {
                const auto offset = e.at + k * 100;
                // The first time at or after the block's start that this event comes round.
                auto time = blockStart - ((blockStart - offset) % burstPeriod + burstPeriod) % burstPeriod;
                if (time < blockStart)
                    time += burstPeriod;
                if (time < blockStart + block)
                    midi.addEvent (e.on ? juce::MidiMessage::noteOn (1, 76 + k, (juce::uint8) 90) : juce::MidiMessage::noteOff (1, 76 + k),
                                   (int) (time - blockStart));
            }
    };

    double cpu = 0.0;
    const auto processStart = processCpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    for (int b = 0; b < totalBlocks; ++b)
    {
        if (paced)
            std::this_thread::sleep_until (wallStart + std::chrono::duration_cast<std::chrono::steady_clock::duration> (
                                                           std::chrono::duration<double> (b * (double) block / rate)));

        const auto blockStart = (juce::int64) b * block;
        input.clear();
        for (int ch = 0; ch < plugin.getTotalNumInputChannels(); ++ch)
            for (int i = 0; i < block; ++i)
                if (! pauses || (blockStart + i) % cycleSamples < noiseSamples)
                    input.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);

        midi.clear();
        if (instrument)
        {
            if (b == 0)
                for (auto key : chord)
                    midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 0);
            addBurstEvents (blockStart);
        }

        for (int n = 0; n < instanceCount; ++n)
        {
            buffer.makeCopyOf (input, true);
            auto events = midi;
            const auto w0 = std::chrono::steady_clock::now();
            auto t0 = threadCpuSeconds();
            loaded[(size_t) n].instance->processBlock (buffer, events);
            const auto took = threadCpuSeconds() - t0;
            const auto wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - w0).count();
            if (n == 0)
                cpu += took;
            if (b >= warmupBlocks)
            {
                blockCpu[(size_t) n].push_back (took);
                if (n == 0)
                    blockWall.push_back (wall);
            }
        }
        playHead.advance (block);
    }

    const auto processCpu = (processCpuSeconds() - processStart) / instanceCount;
    const auto wallSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count();
    const auto instanceMegabytes = (residentMegabytes() - residentBeforeLoad) / instanceCount;
    for (auto& each : loaded)
        each.instance->releaseResources();

    auto audioSeconds = totalBlocks * (double) block / rate;
    auto perSecond = cpu / audioSeconds;
    auto processPerSecond = processCpu / audioSeconds;
    const auto deadline = block / rate;
    const auto cpuShares = blockShares (blockCpu.front(), deadline);
    const auto wallShares = blockShares (blockWall, deadline);
    // A block's steady cost: the least any copy took for it. The copies do the same work block
    // by block, so what one block costs them all stays, while a moment the machine took from one
    // copy (another guest holding the core, an interrupt) leaves the others' figures alone.
    std::vector<double> steadyCpu (blockCpu.front());
    for (const auto& times : blockCpu)
        for (size_t i = 0; i < steadyCpu.size(); ++i)
            steadyCpu[i] = std::min (steadyCpu[i], times[i]);
    const auto steadyShares = blockShares (steadyCpu, deadline);

    auto* root = new juce::DynamicObject();
    root->setProperty ("name", loaded.front().description.name);
    root->setProperty ("program", plugin.getCurrentProgram());
    root->setProperty ("block", block);
    root->setProperty ("audioSeconds", audioSeconds);
    root->setProperty ("cpuSeconds", cpu);
    root->setProperty ("cpuSecondsPerAudioSecond", perSecond);
    root->setProperty ("realtimeFactor", perSecond > 0.0 ? 1.0 / perSecond : 0.0);
    // The audio thread's CPU time of single blocks after the warm-up, as shares of the time a
    // block lasts: a host drops out when one block runs past it, however fast the average.
    root->setProperty ("warmupBlocks", warmupBlocks);
    root->setProperty ("measuredBlocks", (int) blockCpu.front().size());
    root->setProperty ("longestBlockShare", cpuShares.longest);
    root->setProperty ("blockShare999", cpuShares.percentile999);
    // The same in wall time from call to return: waits, and the machine's other load, count too.
    root->setProperty ("longestBlockWallShare", wallShares.longest);
    root->setProperty ("blockWallShare999", wallShares.percentile999);
    root->setProperty ("instances", instanceCount);
    root->setProperty ("steadyLongestBlockShare", steadyShares.longest);
    root->setProperty ("steadyBlockShare999", steadyShares.percentile999);
    // All threads of the process while the blocks ran, and the memory the loaded, prepared module
    // holds, per copy.
    root->setProperty ("processCpuSeconds", processCpu);
    root->setProperty ("processRealtimeFactor", processPerSecond > 0.0 ? 1.0 / processPerSecond : 0.0);
    root->setProperty ("instanceResidentMB", instanceMegabytes);
    // One-off work a module hands to its own threads on preparing, apart from the per-second cost.
    root->setProperty ("backgroundCpuSecondsAfterPrepare", settleCpu);
    root->setProperty ("peakResidentMB", peakResidentMegabytes());
    root->setProperty ("paced", paced);
    root->setProperty ("pauses", pauses ? juce::String (noiseSeconds) + "," + juce::String (silenceSeconds) : juce::String());
    root->setProperty ("wallSeconds", wallSeconds);
    std::cout << juce::JSON::toString (juce::var (root)) << std::endl;
    return 0;
}
