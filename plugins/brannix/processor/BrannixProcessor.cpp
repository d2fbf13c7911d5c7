/*
 * Holds the one current patch and plays it. Rolls, mutations and restored states replace or change
 * it under patchLock, from the message thread or the audio thread, and each raises changeCount.
 * processBlock compares that count with the last one it saw, copies the patch and picks an
 * immediate load, a cross-fade or a knob glide from its rollId and orderId. It only ever tries the
 * lock, so when another thread holds it the change waits for a later block. Blocks before
 * prepareToPlay come out silent.
 */
#include "plugins/brannix/processor/BrannixProcessor.h"

#include "plugins/brannix/editor/BrannixEditor.h"
#include "plugins/brannix/engine/PatchRoll.h"
#include "plugins/brannix/processor/PatchXml.h"
#include "shared/platform/HostPosition.h"
#include "shared/platform/SaneInput.h"
#include "shared/platform/ScopedSpinWait.h"
#include "shared/effects/RollPlanner.h"

#include <cmath>

namespace
{
using PatchLockGuard = tolvane::platform::ScopedSpinWait;

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // Roll acts once on each change from off to on, while mutate acts for as long as it is on.
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "roll", 1 }, "Roll", false));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "mutate", 1 }, "Mutate", false));
    return layout;
}
} // namespace

double BrannixProcessor::secondsNow()
{
    // Only differences between two readings are used, so the counter's starting point does not
    // matter.
    return juce::Time::getMillisecondCounterHiRes() / 1000.0;
}

BrannixProcessor::BrannixProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "Brannix", createParameterLayout())
{
    // Pointers to the parameters' atomics, fetched once so that the audio thread needs no lookup
    // by name.
    rollParam = parameters.getRawParameterValue ("roll");
    mutateParam = parameters.getRawParameterValue ("mutate");

    const PatchLockGuard lock (patchLock);
    // Gives the plug-in a patch before the first block or editor frame can ask for one.
    roll (editorRandom, secondsNow());
    patch.applyImmediately = true;
    // The user's first roll must never count as a quick repeat of this one.
    lastHeat = 0.0f;
    lastRollTime = -100.0;
}

juce::AudioProcessorEditor* BrannixProcessor::createEditor()
{
    return new BrannixEditor (*this);
}

bool BrannixProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
        && (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo());
}

// The caller must hold patchLock. Each roll gets a fresh number, which is how the audio thread and
// the mirror view recognise a new patch.
void BrannixProcessor::roll (juce::Random& generator, double now)
{
    // Uses the heat and time of the previous roll, so it must run before both are overwritten
    // below.
    const float heat = brnx::autoHeat (lastHeat, now - lastRollTime);
    ++rollCounter;
    lastHeat = heat;
    lastRollTime = now;
    patch = brannix::planRoll (generator, rollCounter, heat);
    storedRollId = rollCounter;
    ++changeCount;
}

void BrannixProcessor::rollNow()
{
    // Read before locking, to hold the lock as briefly as possible.
    const double now = secondsNow();
    const PatchLockGuard lock (patchLock);
    roll (editorRandom, now);
}

// Leaves rollId alone, so the engines glide to the new values, or cross-fade if two slots were
// swapped.
void BrannixProcessor::mutate (float amount)
{
    const PatchLockGuard lock (patchLock);
    brannix::mutatePatch (patch, editorRandom, amount);
    ++changeCount;
}

brannix::BrannixPatch BrannixProcessor::getPatch()
{
    const PatchLockGuard lock (patchLock);
    return patch;
}

void BrannixProcessor::prepareToPlay (double sampleRate, int)
{
    preparedSampleRate = sampleRate > 0.0 ? sampleRate : 48000.0;
    engines.prepare (preparedSampleRate);
    // Makes the next block load the patch even if changeCount has not moved since the last one.
    audioLoadPending = true;
    prepared = true;
}

void BrannixProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;
    tolvane::platform::silenceBadInput (buffer, getTotalNumInputChannels());

    const int numSamples = buffer.getNumSamples();
    if (numSamples <= 0 || buffer.getNumChannels() < 2)
        return;
    if (! prepared)
    {
        // No effect may run before it is prepared.
        buffer.clear();
        return;
    }

    const double rate = getSampleRate() > 0.0 ? getSampleRate() : preparedSampleRate;
    const float blockSeconds = (float) (numSamples / std::max (rate, 1.0));

    const bool rollHigh = rollParam->load() > 0.5f;
    // The request stays pending until the lock is won, so a roll is not lost when the editor holds
    // it.
    if (rollHigh && ! rollWasHigh)
        rollPending = true;
    rollWasHigh = rollHigh;

    const bool mutating = mutateParam->load() > 0.5f;
    // Letting go resets both timers, so the next hold starts again from the beginning.
    if (! mutating)
        mutateHoldSeconds = mutateStepSeconds = 0.0f;

    // Blocks that miss the lock do not add to the hold time.
    if ((rollPending || mutating) && patchLock.tryEnter())
    {
        if (rollPending)
        {
            roll (audioRandom, secondsNow());
            rollPending = false;
        }
        if (mutating)
        {
            mutateHoldSeconds += blockSeconds;
            mutateStepSeconds += blockSeconds;
            // Blocks of 1024 samples at 48 kHz last 21.3 ms, so the eighth one mutates. At most
            // one step is made per block, and time past 0.16 s is dropped.
            if (mutateStepSeconds >= 0.16f)
            {
                mutateStepSeconds = 0.0f;
                brannix::mutatePatch (patch, audioRandom, brnx::mutateAmountForHold (mutateHoldSeconds));
                ++changeCount;
            }
        }
        patchLock.exit();
    }

    // Entered after the section above has left the lock, so a roll or mutation made there is
    // normally heard in this same block.
    if ((audioLoadPending || changeCount.load() != lastSeenChangeCount) && patchLock.tryEnter())
    {
        audioPatch = patch;
        // Read again under the lock: writers raise the count while holding it, so this value
        // belongs to the patch just copied.
        lastSeenChangeCount = changeCount.load();
        // Must be tested before orderId, because a roll sets orderId back to 0 and would otherwise
        // look like a mere swap. Several changes between two blocks end in one load of the latest
        // patch.
        if (audioLoadPending || audioPatch.rollId != lastRollId)
        {
            if (audioLoadPending || audioPatch.applyImmediately)
                engines.setEnginesNow (audioPatch);
            else
                engines.crossFadeTo (audioPatch, 0.03f, 4.0f);
        }
        else if (audioPatch.orderId != lastOrderId)
        {
            // A swap changes the chain itself, which a knob glide cannot do, so the new order
            // fades in on another engine.
            engines.crossFadeTo (audioPatch, 0.12f, 2.0f);
        }
        else
        {
            engines.updateValues (audioPatch);
        }
        lastRollId = audioPatch.rollId;
        lastOrderId = audioPatch.orderId;
        audioLoadPending = false;
        patchLock.exit();
    }

    const auto host = tolvane::platform::readHostPosition (getPlayHead());
    const double bpm = host.bpm.value_or (120.0);
    // Counts as playing only when the host also gives a position; otherwise the engines get
    // position 0 and a stopped transport.
    const bool playing = host.playing && host.ppq.has_value();
    const double ppq = playing ? *host.ppq : 0.0;

    // Without inputs the buffer may hold leftovers, which must not be played as sound.
    if (getTotalNumInputChannels() == 0)
        buffer.clear();

    float* left = buffer.getWritePointer (0);
    float* right = buffer.getWritePointer (1);
    // A mono input feeds both sides; the second channel is then output only.
    const float* inRight = getTotalNumInputChannels() >= 2 ? right : left;
    engines.processPatchEngines (left, inRight, left, right, numSamples, bpm, ppq, playing);
    for (int ch = 2; ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, numSamples);
    tolvane::platform::clearIfNonFinite (*this, buffer);

    // Published for the mirror view, which was given this member when it was made.
    outputLevel = engines.getOutputLevel();
}

void BrannixProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree state ("BrannixState");
    state.setProperty ("version", "1.1", nullptr);
    state.setProperty ("look", look.load(), nullptr);
    brannix::BrannixPatch current;
    {
        // Only the copy is made under the lock. Building the XML takes longer and would make the
        // audio thread miss its tries.
        const PatchLockGuard lock (patchLock);
        current = patch;
        // Saves the number the patch was rolled or stored with, not the one given on loading: a
        // patch stored as 7 may run as 2 here but is saved as 7 again.
        current.rollId = storedRollId;
    }
    state.appendChild (brannix::writePatch (current), nullptr);

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void BrannixProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr)
        return;
    const auto state = juce::ValueTree::fromXml (*xml);
    if (! state.isValid())
        return;

    // The root's type is not checked: the look and a usable patch are taken from any document.
    const double storedLook = (double) state.getProperty ("look", 0);
    // Limited while still a double, because converting an out-of-range value to int is undefined:
    // 7 becomes 2, and infinity or NaN becomes 0.
    look = std::isfinite (storedLook) ? (int) juce::jlimit (0.0, 2.0, storedLook) : 0;

    // Read into a local first, so an unusable patch leaves the current one untouched; the look set
    // above is kept either way.
    brannix::BrannixPatch loaded;
    if (! brannix::readPatch (state.getChildWithName ("Patch"), loaded))
        return;

    const PatchLockGuard lock (patchLock);
    patch = loaded;
    storedRollId = loaded.rollId;
    // A new identity, so the audio thread takes it as a new patch.
    patch.rollId = ++rollCounter;
    // The restored sound starts without a cross-fade, and the mirror view shows it without a
    // flash.
    patch.applyImmediately = true;
    ++changeCount;
}
