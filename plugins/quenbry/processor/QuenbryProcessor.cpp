/*
 * Sets up the parameters and the engine, and handles programs and MIDI learn around the audio
 * block. The constructor caches a pointer to each parameter's raw value, and prepareToPlay then
 * brings the recording, detector, stretchers, voices and effects to a fresh state for a sample
 * rate. Controller moves travel in two steps: handleMidi, called from the audio block, looks up
 * the assigned parameter and queues the value, and a timer later takes the queue and notifies the
 * host. Assignments are stored as parameter indices, so they depend on the order in which the
 * layout adds its parameters.
 */
#include "plugins/quenbry/processor/QuenbryProcessor.h"

#include <cmath>

#include "plugins/quenbry/editor/QuenbryEditor.h"
#include "plugins/quenbry/presets/QuenbryPresets.h"

namespace
{
using Float = juce::AudioParameterFloat;
using Bool = juce::AudioParameterBool;
using Choice = juce::AudioParameterChoice;
using Int = juce::AudioParameterInt;

juce::String percentText (float v, int) { return juce::String (juce::roundToInt (v)) + " %"; }
juce::String wholeSecondsText (float v, int) { return juce::String (juce::roundToInt (v)) + " s"; }
// Two decimals below one second, where the steps matter more: 0.25 s, but 1.5 s.
juce::String patienceText (float v, int) { return juce::String (v, v < 1.0f ? 2 : 1) + " s"; }
juce::String tenthSecondsText (float v, int) { return juce::String (v, 1) + " s"; }
// The plus sign starts above 0.05 because smaller values round to 0.0 and would read as +0.0.
juce::String decibelText (float v, int) { return (v > 0.05f ? "+" : "") + juce::String (v, 1) + " dB"; }

// A centre above zero skews the range so that this value sits at the middle of the control: with
// 0.25 to 4 s and centre 1, half the travel covers the times below one second. Zero keeps the
// range linear.
juce::NormalisableRange<float> rangeOf (float start, float end, float step, float centre = 0.0f)
{
    juce::NormalisableRange<float> range (start, end, step);
    if (centre > 0.0f)
        range.setSkewForCentre (centre);
    return range;
}

// The 1 in the ParameterID is the version hint JUCE passes on to plugin formats that order
// parameters by it. The text function decides what is shown for a value, including its unit.
std::unique_ptr<Float> floatParameter (const char* id, const char* name, juce::NormalisableRange<float> range,
                                       float defaultValue, const char* label,
                                       juce::String (*text) (float, int))
{
    return std::make_unique<Float> (juce::ParameterID { id, 1 }, name, range, defaultValue,
                                    juce::AudioParameterFloatAttributes().withLabel (label).withStringFromValueFunction (text));
}

std::unique_ptr<Float> percentParameter (const char* id, const char* name, float defaultValue)
{
    return floatParameter (id, name, rangeOf (0.0f, 100.0f, 0.1f), defaultValue, "%", percentText);
}

std::unique_ptr<Bool> boolParameter (const char* id, const char* name, bool defaultValue)
{
    return std::make_unique<Bool> (juce::ParameterID { id, 1 }, name, defaultValue);
}

// The order has to match patienceNoteBeats in the audio block, which is indexed by this choice.
// Entry 2, the default, is 1/4 and maps to 1.0 beat.
const juce::StringArray& patienceNoteChoices()
{
    static const juce::StringArray choices { "1/16", "1/8", "1/4", "1/2", "1 bar", "2 bars" };
    return choices;
}
} // namespace

// The order of the add calls defines the parameter indices used by rawValues and learnMap, so
// inserting or moving a line shifts what those refer to. The string IDs identify parameters in
// saved state and presets, so renaming one disconnects older settings.
juce::AudioProcessorValueTreeState::ParameterLayout QuenbryProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (percentParameter ("mix", "Mix", 40.0f));
    layout.add (floatParameter ("memory", "Memory", rangeOf (10.0f, 60.0f, 1.0f), 30.0f, "s", wholeSecondsText));
    layout.add (floatParameter ("patience", "Patience", rangeOf (0.25f, 4.0f, 0.01f, 1.0f), 0.5f, "s", patienceText));
    layout.add (std::make_unique<Bool> (juce::ParameterID { "freeze", 1 }, "Freeze", false));
    layout.add (std::make_unique<Bool> (juce::ParameterID { "forget", 1 }, "Forget", false));
    layout.add (percentParameter ("cheek", "Cheek", 40.0f));
    layout.add (percentParameter ("shuffle", "Shuffle Weight", 55.0f));
    layout.add (percentParameter ("reverse", "Reverse Weight", 35.0f));
    layout.add (std::make_unique<Bool> (juce::ParameterID { "reverseSnippets", 1 }, "Reverse Snippets", true));
    layout.add (std::make_unique<Bool> (juce::ParameterID { "reversePhrase", 1 }, "Reverse Phrase", true));
    layout.add (percentParameter ("pitch", "Pitch Weight", 40.0f));
    layout.add (percentParameter ("stretch", "Stretch Weight", 20.0f));
    layout.add (boolParameter ("pitchThird", "Pitch Third", false));
    layout.add (boolParameter ("pitchFifth", "Pitch Fifth", true));
    layout.add (boolParameter ("pitchOctaveUp", "Pitch Octave Up", true));
    layout.add (boolParameter ("pitchOctaveDown", "Pitch Octave Down", true));
    // A choice of two entries that makeReplySettings reads as a switch.
    layout.add (std::make_unique<Choice> (juce::ParameterID { "pitchMinor", 1 }, "Scale", juce::StringArray { "Major", "Minor" }, 0));
    layout.add (boolParameter ("stretchHalf", "Stretch Half Speed", true));
    layout.add (boolParameter ("stretchDouble", "Stretch Double Speed", true));
    layout.add (boolParameter ("stretchFree", "Stretch Free Speed", false));
    layout.add (boolParameter ("shuffleOrder", "Shuffle Order", true));
    layout.add (boolParameter ("shuffleDrop", "Shuffle Drop", false));
    layout.add (boolParameter ("shuffleDouble", "Shuffle Double", false));
    layout.add (boolParameter ("shuffleKeepFirst", "Shuffle Keep First", false));
    layout.add (percentParameter ("shape", "Shape Weight", 25.0f));
    layout.add (boolParameter ("shapeFilter", "Shape Filter", true));
    layout.add (boolParameter ("shapeSwell", "Shape Swell", true));
    layout.add (percentParameter ("fog", "Fog", 30.0f));
    layout.add (percentParameter ("chatter", "Chatter", 25.0f));
    layout.add (floatParameter ("room", "Room", rangeOf (0.5f, 20.0f, 0.1f, 3.0f), 4.0f, "s", tenthSecondsText));
    layout.add (std::make_unique<Bool> (juce::ParameterID { "sync", 1 }, "Sync", false));
    layout.add (std::make_unique<Choice> (juce::ParameterID { "patienceNote", 1 }, "Patience (Sync)", patienceNoteChoices(), 2));
    layout.add (std::make_unique<Int> (juce::ParameterID { "seed", 1 }, "Seed", 1, 999, 1));
    // The stored value is the entry's index, 0 to 2; voiceCount adds one.
    layout.add (std::make_unique<Choice> (juce::ParameterID { "voices", 1 }, "Voices", juce::StringArray { "1", "2", "3" }, 0));
    layout.add (std::make_unique<Bool> (juce::ParameterID { "randomSeed", 1 }, "True Random", false));
    layout.add (std::make_unique<Bool> (juce::ParameterID { "halo", 1 }, "Halo", false));
    layout.add (floatParameter ("inputGain", "Input", rangeOf (-24.0f, 12.0f, 0.1f), 0.0f, "dB", decibelText));
    layout.add (floatParameter ("outputGain", "Output", rangeOf (-24.0f, 12.0f, 0.1f), 0.0f, "dB", decibelText));
    layout.add (std::make_unique<Bool> (juce::ParameterID { "limit", 1 }, "Limit", true));
    layout.add (std::make_unique<Bool> (juce::ParameterID { "pauseOnStop", 1 }, "Pause on Stop", false));
    layout.add (floatParameter ("presetLevel", "Preset Level", rangeOf (-12.0f, 12.0f, 0.1f), 0.0f, "dB", decibelText));
    return layout;
}

QuenbryProcessor::QuenbryProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "QuenbryParams", createParameterLayout())
{
    // Looking the raw values up once by ID spares the audio thread a string search on each read.
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            rawValues[(size_t) parameter->getParameterIndex()] = parameters.getRawParameterValue (ranged->getParameterID());

    // Drawn afresh per instance and used when True Random is on; otherwise the Seed parameter
    // decides.
    seedRandom.setSeedRandomly();
    seedState = (std::uint64_t) seedRandom.nextInt64();

    // -1 matches no reply, since readReply refuses numbers below 1. In learnMap it stands for an
    // unassigned controller.
    for (auto& slot : replyLog)
        slot.sequence.store (-1);
    for (auto& entry : learnMap)
        entry.store (-1);
    for (auto& v : voiceReplyNumber)
        v.store (0);

    // Every 20 ms the timer passes queued controller values on to the parameters.
    startTimer (20);
}

// The timer stops first so that no callback reaches a processor being torn down, and the stretch
// farm stops while the memory it was prepared with still exists.
QuenbryProcessor::~QuenbryProcessor()
{
    stopTimer();
    stretchFarm.stop();
}

// The output has to be stereo because processBlock returns early with fewer than two channels. A
// mono input is allowed, as it gets copied to the right side there.
bool QuenbryProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
           && (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo());
}

juce::AudioProcessorEditor* QuenbryProcessor::createEditor()
{
    return new QuenbryEditor (*this);
}

// Puts the engine back to its starting state, so nothing recorded, pending or sounding carries
// over from an earlier run.
void QuenbryProcessor::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    // Has to come first: the memory handed to the farm is prepared again below, and running jobs
    // must not use it meanwhile.
    stretchFarm.stop();

    const double sr = newSampleRate;
    // The coefficients and ramps below divide by the rate or scale with it, so a rate of zero or
    // less falls back to 48000.
    const double effectRate = sr > 0.0 ? sr : 48000.0;
    sampleRate = effectRate;
    preparedBlockSize = std::max (1, maximumExpectedSamplesPerBlock);

    const auto [dry, wet] = computeMixGains (value (pMix) / 100.0f);
    dryGain.reset (effectRate, 0.02);
    wetGain.reset (effectRate, 0.02);
    // reset sets the ramp length, and this call then puts current and target on the same value, so
    // playback starts at the right level instead of gliding to it.
    dryGain.setCurrentAndTargetValue (dry);
    wetGain.setCurrentAndTargetValue (wet * decibelsToGain (value (pPresetLevel)));

    memory.prepare (sr);
    memory.setLength (value (pMemory));
    detector.prepare (sr);
    // Building the stretchers would be most of this call; they are ready long before a phrase has
    // been recorded and answered.
    stretchFarm.prepare (sr, memory, qnby::dsp::StretchFarm::Building::inBackground);
    for (auto& voice : voices)
        voice.prepare (sr, &stretchFarm);

    syncWasPlaying = false;
    freezeNoteHeld.store (false);

    fog.prepare (effectRate);
    fog.reseed (seedBase());
    room.prepare (effectRate);
    room.reset();
    room.setDecay (4.0f);
    halo.prepare (sr);

    haloFade.reset (effectRate, 0.08);
    pauseFade.reset (effectRate, 0.05);
    pauseFade.setCurrentAndTargetValue (1.0f);
    paused = wasPaused = false;
    transportPaused.store (false);
    inputGain.reset (effectRate, 0.03);
    outputGain.reset (effectRate, 0.03);
    inputGain.setCurrentAndTargetValue (decibelsToGain (value (pInputGain)));
    outputGain.setCurrentAndTargetValue (decibelsToGain (value (pOutputGain)));

    limiterGain = 1.0f;
    compressorEnvelope = 0.0f;
    // One-pole coefficients from time constants. The compressor's 5 ms attack is 240 samples at 48
    // kHz, giving exp(-1/240), about 0.996; after those 240 samples roughly 37 % of a level
    // difference remains.
    limiterAttack = (float) std::exp (-1.0 / (0.0005 * effectRate));
    limiterRelease = (float) std::exp (-1.0 / (0.1 * effectRate));
    compressorAttack = (float) std::exp (-1.0 / (0.005 * effectRate));
    compressorRelease = (float) std::exp (-1.0 / (0.12 * effectRate));

    haloFade.setCurrentAndTargetValue (isOn (pHalo) ? 1.0f : 0.0f);
    // The flags have to agree with the fade's starting value, as the sample loop uses them to
    // reset a reverb once when it falls silent.
    roomRunning = haloFade.getCurrentValue() < 1.0f;
    haloRunning = haloFade.getCurrentValue() > 0.0f;
    chatterEnvelope = chatterPeak = 0.0f;
    chatterDecay = std::exp (-1.0f / (0.2f * (float) effectRate));

    sampleClock = 0;
    replyCounter = 0;
    // Phrases the detector has already counted are taken as handled, so none of them is answered
    // in the first block.
    handledPhraseCount = detector.phraseCount.load();
    replyPending = false;
    answerNowRequest.store (false);
    for (auto& playing : voicePlaying)
        playing.store (false);
    lastReplyNumber.store (0);
    replyCountdown.store (-1);
    voiceLevel.store (0.0f);
    // Numbering starts over at 1, so old plans have to go; otherwise looking up a new number could
    // return a plan from the previous run.
    for (auto& slot : replyLog)
        slot.sequence.store (-1);

    lastPrewarmedEnd = -1;
    // Takes over the switch as it stands, so a Forget that is already on does not count as just
    // pressed.
    forgetWasOn = isOn (pForget);
    wasFrozen = false;
}

void QuenbryProcessor::releaseResources()
{
    stretchFarm.stop();
}

// The base for reply seeds and fog. With a fixed Seed the same reply number gives the same seed
// again, while seedState changes when synced playback starts.
std::uint64_t QuenbryProcessor::seedBase() const
{
    return isOn (pRandomSeed) ? seedState : (std::uint64_t) (std::int64_t) juce::roundToInt (value (pSeed));
}

// The choice index starts at 0, so index 2 means three voices. The clamp keeps the result within
// the pan table of setVoicePan.
int QuenbryProcessor::voiceCount() const
{
    return juce::jlimit (1, 3, juce::roundToInt (value (pVoices)) + 1);
}

// Programs ----------------------------------------------------------------------------------

int QuenbryProcessor::getNumPrograms()
{
    return (int) qnby::presets::getFactoryPresets().size();
}

int QuenbryProcessor::getCurrentProgram()
{
    return currentProgram.load();
}

// Index and name change together under the lock, and an index out of range changes nothing.
void QuenbryProcessor::setCurrentProgram (int index)
{
    const auto& presets = qnby::presets::getFactoryPresets();
    if (index < 0 || index >= (int) presets.size())
        return;
    {
        const std::lock_guard<std::mutex> lock (presetNameLock);
        currentProgram.store (index);
        currentPresetName = presets[(size_t) index].name;
    }
    // The lock is released before this point on purpose. Setting parameters notifies the host and
    // listeners, and one that asked for the preset name would otherwise wait for a mutex its own
    // thread holds.
    const tolvane::platform::ProgramChangeAnnouncer::Scope announce (programAnnouncer);
    qnby::presets::applyFactoryPreset (parameters, presets[(size_t) index]);
}

const juce::String QuenbryProcessor::getProgramName (int index)
{
    const auto& presets = qnby::presets::getFactoryPresets();
    return index >= 0 && index < (int) presets.size() ? presets[(size_t) index].name : juce::String();
}

juce::String QuenbryProcessor::getCurrentPresetName() const
{
    const std::lock_guard<std::mutex> lock (presetNameLock);
    return currentPresetName;
}

void QuenbryProcessor::setCurrentPresetName (const juce::String& name)
{
    const std::lock_guard<std::mutex> lock (presetNameLock);
    currentPresetName = name;
}

// MIDI learn --------------------------------------------------------------------------------

void QuenbryProcessor::timerCallback()
{
    applyLearnedValues();
}

// Runs on the audio thread, so it works with atomics and a fixed queue and leaves notifying the
// host to the timer.
void QuenbryProcessor::handleMidi (const juce::MidiBuffer& midi)
{
    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();
        if (message.isController())
        {
            const int controller = message.getControllerNumber();
            // Taking the target and clearing it in one step means the first controller moved is
            // assigned and later ones are not.
            const int target = learnTarget.exchange (-1);
            if (target >= 0)
            {
                // Earlier assignments of this parameter are removed first, so one parameter
                // follows one controller. Whatever the new controller was assigned to before is
                // overwritten below.
                for (auto& entry : learnMap)
                    if (entry.load() == target)
                        entry.store (-1);
                learnMap[(size_t) controller].store (target);
            }
            const int parameter = learnMap[(size_t) controller].load();
            // The lookup comes after the assignment, so the move that teaches a controller also
            // sets its parameter. With a full queue the value is dropped rather than blocking the
            // audio thread.
            if (parameter >= 0 && learnQueue.getFreeSpace() > 0)
            {
                const auto scope = learnQueue.write (1);
                // The one free entry may be in either part of the ring, depending on where it
                // wraps. The scope publishes the entry when it is destroyed, so the slot has to be
                // filled before the block ends.
                const int slot = scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2;
                learnQueueEntries[(size_t) slot] = { parameter, (float) message.getControllerValue() / 127.0f };
            }
        }
        else if (message.isNoteOn())
        {
            // The note that is learned also freezes at once, because the comparison below already
            // sees the new number.
            if (learningFreezeNote.exchange (false))
                freezeNote.store (message.getNoteNumber());
            if (message.getNoteNumber() == freezeNote.load())
                freezeNoteHeld.store (true);
        }
        else if (message.isNoteOff())
        {
            if (message.getNoteNumber() == freezeNote.load())
                freezeNoteHeld.store (false);
        }
    }
}

// Drains what is ready at this moment in the order it arrived. The read scope frees the entries
// when it is destroyed, after both apply calls, so the audio thread cannot overwrite them while
// they are being read.
void QuenbryProcessor::applyLearnedValues()
{
    const auto& all = getParameters();
    const int ready = learnQueue.getNumReady();
    if (ready <= 0)
        return;
    const auto scope = learnQueue.read (ready);
    // The ready entries can wrap around the end of the ring, so they come as two ranges, and the
    // second may be empty.
    auto apply = [&] (int start, int count)
    {
        for (int i = start; i < start + count; ++i)
        {
            const auto change = learnQueueEntries[(size_t) i];
            if (change.parameterIndex < 0 || change.parameterIndex >= all.size())
                continue;
            auto* parameter = all[change.parameterIndex];
            float normalised = change.value;
            // Parameters with two steps switch at the middle: controller value 63 is 0.496 and
            // gives off, 64 is 0.504 and gives on.
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                if (ranged->getNumSteps() == 2)
                    normalised = normalised >= 0.5f ? 1.0f : 0.0f;
            parameter->setValueNotifyingHost (normalised);
        }
    };
    apply (scope.startIndex1, scope.blockSize1);
    apply (scope.startIndex2, scope.blockSize2);
}

// Arms learning for one parameter and ends a wait for a freeze note, so the two do not compete. An
// empty or unknown ID cancels, since both store -1.
void QuenbryProcessor::startMidiLearn (const juce::String& parameterId)
{
    learningFreezeNote.store (false);
    learnTarget.store (parameterId.isEmpty() ? -1 : findParameterIndex (parameterId));
}

// A wait for the freeze note is reported first, under a name that is not a parameter ID. The
// result is empty when nothing is being learned.
juce::String QuenbryProcessor::getPendingLearnTarget() const
{
    if (learningFreezeNote.load())
        return "freezeNote";
    const int target = learnTarget.load();
    const auto& all = getParameters();
    if (target >= 0 && target < all.size())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (all[target]))
            return ranged->getParameterID();
    return {};
}

int QuenbryProcessor::findParameterIndex (const juce::String& parameterId) const
{
    const auto& all = getParameters();
    for (int i = 0; i < all.size(); ++i)
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (all[i]))
            if (ranged->getParameterID() == parameterId)
                return i;
    return -1;
}

// Searches the map backwards, from parameter to controller, and returns the lowest match. -1
// covers both an unknown parameter and one without a controller.
int QuenbryProcessor::getControllerFor (const juce::String& parameterId) const
{
    const int index = findParameterIndex (parameterId);
    if (index < 0)
        return -1;
    for (int controller = 0; controller < 128; ++controller)
        if (learnMap[(size_t) controller].load() == index)
            return controller;
    return -1;
}

// Clears each matching entry; an unknown ID returns early, because its index of -1 would match the
// unassigned ones.
void QuenbryProcessor::forgetControllerFor (const juce::String& parameterId)
{
    const int index = findParameterIndex (parameterId);
    if (index < 0)
        return;
    for (auto& entry : learnMap)
        if (entry.load() == index)
            entry.store (-1);
}
