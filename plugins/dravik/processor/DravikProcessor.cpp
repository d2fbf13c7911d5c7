/*
 * Runs the instrument between the host and the string engine. Each audio block merges the
 * on-screen keyboard's notes into the host's MIDI, copies the parameters into the engine, then
 * alternates between rendering up to the next event and applying that event. Key state lives in
 * two places: hostKeyOn records the keys the player holds, and the engine's key slots record what
 * is held in the engine, including keys that only the pedal keeps. The remaining methods report
 * programs by preset name and save or restore the parameter tree, turning away data that does not
 * parse.
 */
#include "plugins/dravik/processor/DravikProcessor.h"

#include "plugins/dravik/editor/DravikEditor.h"
#include "plugins/dravik/processor/DravikParameters.h"
#include "shared/platform/ParameterValues.h"
#include "shared/platform/SaneInput.h"
#include "shared/platform/PresetFiles.h"

#include <cmath>
#include <cstring>

namespace
{
// In the order of DravikProcessor::Raw.
constexpr const char* rawIds[] = {
    "str_violin", "str_viola", "str_cello", "str_bass", "str_attack", "str_release", "syn_level",
    "syn_foot", "syn_hollow", "syn_cutoff", "syn_reso", "syn_env", "syn_lfo_rate", "syn_lfo_depth",
    "syn_a", "syn_d", "syn_s", "syn_r", "syn_trigger", "syn_mode", "syn_chorus", "bass_level",
    "bass_staccato", "kb_split", "m_tune", "m_volume", "pan_strings", "pan_synth", "pan_bass",
    "kb_range", "kb_transpose"
};
} // namespace

// The tree has no undo manager. The raw pointers are looked up by ID once the parameters exist,
// and rawValue uses them without a null test, so each entry of rawIds must be an ID from the
// layout.
DravikProcessor::DravikProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, dravik::presets::stateType, dravik::createParameterLayout())
{
    // loadedProgram finds the program by this name, so it decides which number is reported before
    // anything is loaded.
    dravik::presets::setPresetName (presetContext, "Init");
    // This checks the number of entries, not their order: two swapped IDs would still compile and
    // feed each other's settings.
    static_assert (std::size (rawIds) == (size_t) Raw::count);
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = parameters.getRawParameterValue (rawIds[i]);
}

DravikProcessor::~DravikProcessor() = default;

// Relaxed loads suffice because each value stands alone; nothing promises that two parameters read
// in the same block belong to the same preset change.
float DravikProcessor::rawValue (Raw which) const
{
    return raw[(size_t) which]->load (std::memory_order_relaxed);
}

dravik::dsp::EngineSettings DravikProcessor::readEngineSettings() const
{
    dravik::dsp::EngineSettings s;
    s.violin = rawValue (Raw::strViolin);
    s.viola = rawValue (Raw::strViola);
    s.cello = rawValue (Raw::strCello);
    s.stringBass = rawValue (Raw::strBass);
    s.stringsAttack = rawValue (Raw::strAttack);
    s.stringsRelease = rawValue (Raw::strRelease);
    s.synthLevel = rawValue (Raw::synLevel);
    // Choices arrive as an index held in a float, 0 or 1, so 0.5 separates them. The same test is
    // used for the other switches below.
    s.synthFourFoot = rawValue (Raw::synFoot) > 0.5f;
    s.synthHollow = rawValue (Raw::synHollow) > 0.5f;
    s.cutoff = rawValue (Raw::synCutoff);
    s.resonance = rawValue (Raw::synReso);
    s.envAmount = rawValue (Raw::synEnv);
    s.lfoRate = rawValue (Raw::synLfoRate);
    s.lfoDepth = rawValue (Raw::synLfoDepth);
    s.attack = rawValue (Raw::synA);
    s.decay = rawValue (Raw::synD);
    s.sustain = rawValue (Raw::synS);
    s.release = rawValue (Raw::synR);
    s.multiTrigger = rawValue (Raw::synTrigger) > 0.5f;
    s.poly = rawValue (Raw::synMode) > 0.5f;
    s.synthChorus = rawValue (Raw::synChorus) > 0.5f;
    s.bassLevel = rawValue (Raw::bassLevel);
    s.bassStaccato = rawValue (Raw::bassStaccato) > 0.5f;
    // The key number arrives as a float too; rounding keeps a value just under 48 from becoming
    // 47.
    s.splitKey = (std::int32_t) std::lround (rawValue (Raw::kbSplit));
    s.tuneCents = rawValue (Raw::mTune);
    const float volume = rawValue (Raw::mVolume);
    // Decibels to gain: the default of -4 dB gives 10^(-0.2), about 0.63. The bottom of the range
    // is made true silence, where the formula would still give about 0.016.
    s.masterGain = volume > -36.0f ? std::pow (10.0f, volume / 20.0f) : 0.0f;
    s.panStrings = rawValue (Raw::panStrings);
    s.panSynth = rawValue (Raw::panSynth);
    s.panBass = rawValue (Raw::panBass);
    return s;
}

// The block size is not needed, since renderStretch cuts any length into pieces. Clearing
// hostKeyOn means that a note-off for a key pressed before this call is ignored by handleMidi.
void DravikProcessor::prepareToPlay (double sampleRate, int)
{
    engine.prepare (sampleRate);
    engine.applySettings (readEngineSettings(), true);
    hostKeyOn.fill (false);
    keyboardState.reset();
}

// Tests the key as played, before transpose, with both ends included: 36 to 84 is 49 keys.
bool DravikProcessor::keyLetIn (int key) const noexcept
{
    return fullRange || (key >= lowestKeyOf49 && key <= highestKeyOf49);
}

// Applies one event to the key slots. Velocity is not used beyond telling zero from non-zero, and
// messages under three bytes are dropped.
void DravikProcessor::handleMidi (const juce::uint8* data, int numBytes) noexcept
{
    // Read from the raw bytes: building a juce::MidiMessage would allocate for a long sysex.
    if (numBytes < 3)
        return;
    // Masking off the low four bits removes the channel, so all 16 channels play the same
    // instrument.
    const int type = data[0] & 0xf0;
    const int first = data[1] & 0x7f;
    const int second = data[2] & 0x7f;

    // A note-on with velocity 0 is a note-off by the MIDI standard and falls through to the next
    // branch.
    if (type == 0x90 && second > 0)
    {
        const int key = first;
        if (! keyLetIn (key))
            return;
        hostKeyOn[(size_t) key] = true;
        auto& slot = engine.keys[(size_t) key];
        // A second note-on for a key still down is ignored. A key that only the pedal keeps has
        // been released, so it is struck again.
        if (slot.held && ! slot.sustained)
            return;
        slot.held = true;
        slot.sustained = false;
        // The slot stays filed under the played key and stores the transposed pitch, so the
        // note-off finds it even if transpose has changed since. Key 120 with +24 would be 144 and
        // is limited to 127.
        slot.note = juce::jlimit (0, 127, key + transpose);
        // The split also looks at the played key: with a split at 48, key 47 is a bass key and 48
        // is not, whatever the transpose.
        slot.bassKey = key < engine.settings.splitKey;
        engine.updateBassNote (true);
        engine.noteOn (key);
    }
    else if (type == 0x80 || type == 0x90)
    {
        const int key = first;
        // No press is on record if the key was refused by the range, or was let go by a range
        // change or an all-notes-off; its release then has nothing to do.
        if (! hostKeyOn[(size_t) key])
            return;
        hostKeyOn[(size_t) key] = false;
        auto& slot = engine.keys[(size_t) key];
        if (! slot.held)
            return;
        // With the pedal down the note keeps sounding and is merely marked; the pedal's release
        // ends it.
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
        // Keys the player still holds are not marked as sustained, so they sound on after the
        // pedal comes up.
        for (int key = 0; key < 128; ++key)
            if (engine.keys[(size_t) key].held && engine.keys[(size_t) key].sustained)
                engine.noteOff (key);
    }
    else if (type == 0xb0 && (first == 123 || first == 120))
    {
        // All notes off (123) and all sound off (120) are treated alike: the pedal is lifted
        // first, and held keys end through noteOff.
        engine.sustainPedal = false;
        for (int key = 0; key < 128; ++key)
            if (engine.keys[(size_t) key].held)
                engine.noteOff (key);
        hostKeyOn.fill (false);
    }
}

// Renders the samples from start up to, but not including, end. Nothing happens when start is not
// below end, as with two events at one position.
void DravikProcessor::renderStretch (float* left, float* right, int start, int end, float* scratch) noexcept
{
    // The scratch array stands in for a missing channel; it is reused from its start each time.
    while (start < end)
    {
        // A stretch of 5000 samples is rendered as 2048, 2048 and 904, so scratch is never
        // overrun.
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
    // Comes before the events because handleMidi compares keys with the engine's split key.
    engine.applySettings (readEngineSettings(), false);

    // Range and transpose are read once, so they hold for the whole block.
    fullRange = rawValue (Raw::kbRange) > 0.5f;
    transpose = (int) std::nearbyint (rawValue (Raw::kbTranspose));

    if (fullRange != lastFullRange)
    {
        // Narrowing the range lets go of held keys that are now outside it. Widening needs no
        // work, as no held key loses its place.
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
                // The player's later note-off for this key then finds no press and is ignored.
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
        // An event placed past the end is handled at the end. In an empty block each position
        // becomes 0, so events still take effect though nothing is rendered.
        const int position = juce::jlimit (0, n, metadata.samplePosition);
        // Sound up to the event is rendered before the event acts: with events at 100 and 300 in a
        // block of 512, the stretches are 0 to 100, 100 to 300 and 300 to 512.
        renderStretch (left, right, done, position, scratch);
        done = std::max (done, position);
        handleMidi (metadata.data, metadata.numBytes);
    }
    renderStretch (left, right, done, n, scratch);

    // The engine writes two channels at most, and further ones may hold old data.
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

// No index is stored, so the preset name is compared with the factory names and the first match
// wins.
int DravikProcessor::loadedProgram() const
{
    const auto name = dravik::presets::getPresetName (presetContext);
    const auto& presets = dravik::presets::getFactoryPresets();
    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].name == name)
            return (int) i;
    return -1;
}

// -1 while a user preset is loaded, so that a host's pick of the program it shows still loads it;
// the shown program while the wrapper reports it to the host (see ProgramReport).
int DravikProcessor::getCurrentProgram()
{
    return programReport.answer (loadedProgram());
}

void DravikProcessor::announceProgramChange()
{
    const tolvane::platform::ProgramReport::Scope reporting (programReport);
    updateHostDisplay (juce::AudioProcessor::ChangeDetails().withProgramChanged (true));
}

// The announcer's scope is declared first so that it ends last, once the preset is loaded and
// programReport knows the new number.
void DravikProcessor::setCurrentProgram (int index)
{
    const tolvane::platform::ProgramChangeAnnouncer::Scope announce (programAnnouncer);
    dravik::presets::loadFactoryPreset (presetContext, index);
    programReport.programShown (loadedProgram());
}

const juce::String DravikProcessor::getProgramName (int index)
{
    const auto& presets = dravik::presets::getFactoryPresets();
    if (index >= 0 && index < (int) presets.size())
        return presets[(size_t) index].name;
    // Index -1 is what loadedProgram gives for a user preset; it has a name only while one is
    // loaded.
    if (index == -1 && loadedProgram() == -1)
        return dravik::presets::getPresetName (presetContext);
    return {};
}

void DravikProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // copyState flushes the parameter values into the tree and copies it under the tree's lock.
    if (const auto xml = stateProperties.copyState().createXml())
        copyXmlToBinary (*xml, destData);
    programReport.stateExchanged (loadedProgram());
}

void DravikProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Armed on every way out, a state turned away too: a host may hand its controller this very
    // state next, and must be told a program then.
    const juce::ScopeGuard reportState { [this] { programReport.stateExchanged (loadedProgram()); } };
    // JUCE's block form: "VC2!", the text's length (32-bit little-endian), the text, a zero byte.
    // A chunk shorter than its own length field was cut off and is not read at all.
    static constexpr char magic[] = "VC2!";
    if (data == nullptr || sizeInBytes <= 8 || std::memcmp (data, magic, 4) != 0)
        return;
    const auto* bytes = static_cast<const char*> (data);
    // The length is unsigned in the file, so it is widened to 64 bits: 0xffffffff becomes a huge
    // number, not -1. The test below also makes the later cast to int fit. A chunk of 108 bytes
    // may declare at most 100 bytes of text.
    const auto length = (juce::int64) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0 || length > sizeInBytes - 8)
        return;

    const auto xml = tolvane::platform::parseCompleteDocument (juce::String::fromUTF8 (bytes + 8, (int) length));
    if (xml == nullptr)
        return;

    const auto tree = dravik::presets::readStateTree (*xml, parameters);
    // An invalid tree leaves the current sound as it was. After a valid one, the guard above runs
    // last and so reports the restored preset's program.
    if (tree.isValid())
        stateProperties.replaceStateExactly (tree);
}

bool DravikProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
           && layouts.getMainInputChannelSet().size() == 0;
}
