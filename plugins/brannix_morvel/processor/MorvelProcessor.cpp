/*
 * Carries rack changes between the host's parameters, the editor and the audio engines. A change
 * is made to the rack under rackLock and then published by commitRack, which raises counters.
 * processBlock compares those counters with the ones it last saw and picks an immediate load, a
 * cross-fade or a value glide. In the other direction the timer copies the rack into the slot
 * parameters, and lastSeenSlotValues keeps those copies from being read back as host moves. The
 * audio thread only tries the lock; when it fails, the work stays pending for a later block.
 */
#include "plugins/brannix_morvel/processor/MorvelProcessor.h"

#include "plugins/brannix_morvel/editor/MorvelEditor.h"
#include "plugins/brannix_morvel/processor/RackLockGuard.h"
#include "plugins/brannix_morvel/engine/RackRoll.h"
#include "plugins/brannix_morvel/processor/MorvelParameters.h"
#include "shared/effects/EffectCatalogue.h"
#include "shared/effects/RollPlanner.h"
#include "shared/platform/HostPosition.h"
#include "shared/platform/SaneInput.h"

#include <cmath>

namespace morvel
{

double secondsNow()
{
    return juce::Time::getMillisecondCounterHiRes() / 1000.0;
}

MorvelProcessor::MorvelProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "BrannixMorvel",
             createParameterLayout ([this] (int slot, int knob, float value) { return slotValueText (slot, knob, value); }))
{
    // The layout's 31 draws come before the initial roll's.
    mirrorLayout = makeMirrorLayout (editorRandom);

    rollParam = apvts.getRawParameterValue ("roll");
    mutateParam = apvts.getRawParameterValue ("mutate");
    for (int i = 0; i < numSlotParameters; ++i)
    {
        // Index 6 is slot 1, knob 2, the parameter "s2v3"; the same slot * 4 + knob order is used
        // throughout.
        slotParams[i] = apvts.getRawParameterValue (slotValueParamId (i / 4, i % 4));
        lastSeenSlotValues[i] = slotParams[i]->load();
    }

    {
        const RackLockGuard lock (rackLock);
        roll (editorRandom, secondsNow());
        // The user's first roll must never count as a quick repeat of this one.
        lastHeat = 0.0f;
        lastRollTime = -100.0;
        engineLoadRequested = true;
    }
    // A host reads the rolled rack's values from the first moment.
    writeRackToParameters (AbsentSlots::keep);

    // Started last, once the state that the callback uses is set up.
    startTimer (50);
}

MorvelProcessor::~MorvelProcessor()
{
    // Stopped before the members are destroyed, as the callback uses the history and the
    // parameters.
    stopTimer();
}

juce::AudioProcessorEditor* MorvelProcessor::createEditor()
{
    return new MorvelEditor (*this);
}

bool MorvelProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
        && (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo());
}

bool MorvelProcessor::onMessageThread()
{
    return juce::MessageManager::existsAndIsCurrentThread();
}

// Reads the published atomics instead of the rack, so it needs no lock and can be called while
// another thread holds it.
juce::String MorvelProcessor::slotValueText (int slot, int knob, float value) const
{
    if (slot < 0 || slot >= maxSlots || slot >= publishedNumSlots.load())
        return "-";
    const int type = publishedTypes[slot].load();
    const int variant = publishedVariants[slot].load();
    return brnx::effectDisplayName (type) + " " + brnx::knobLabel (type, knob).toLowerCase() + " "
         + brnx::formatKnobValue (type, variant, knob, value);
}

// Must follow each change to the rack, within the same hold of rackLock. The kind selects the
// counter that tells the audio thread how to switch; valuesChanged raises neither, which leaves a
// plain glide.
bool MorvelProcessor::commitRack (int kind, float fadeSeconds)
{
    if (kind == rackReplaced)
        publishedReplaceCount = ++replaceCount;
    else if (kind == structureChanged)
        ++structureCount;

    valueFadeSeconds = fadeSeconds;
    assignMirrorIndices (rack, mirrorLayout);

    publishedNumSlots = rack.numSlots;
    for (int i = 0; i < maxSlots; ++i)
    {
        publishedTypes[i] = rack.slots[i].type;
        publishedVariants[i] = rack.slots[i].variant;
    }

    const bool wasModified = modified.exchange (true);
    parametersNeedSync = true;
    ++changeCount; // last: the audio thread reads it before it tries the lock
    return wasModified;
}

// The heat must be worked out before lastHeat and lastRollTime are overwritten, since the
// automatic mode depends on both. The caller holds rackLock.
void MorvelProcessor::roll (juce::Random& generator, double now)
{
    float heat = 0.0f;
    if (settings.heatMode == 0)
        heat = brnx::autoHeat (lastHeat, now - lastRollTime);
    else
        heat = brnx::fixedHeat (settings.heatMode);

    lastHeat = heat;
    lastRollTime = now;
    rack = rollRack (rack, generator, heat, settings, nextSerial);
    commitRack (rackReplaced, settings.glide);
}

void MorvelProcessor::mutateStep (juce::Random& generator, float amount)
{
    const bool swapped = mutateRack (rack, generator, amount, ! settings.keepOrder);
    commitRack (swapped ? structureChanged : valuesChanged, settings.glide);
}

float MorvelProcessor::getHeatNow()
{
    const RackLockGuard lock (rackLock);
    if (settings.heatMode != 0)
        return brnx::fixedHeat (settings.heatMode);
    // Fades the last heat with a time constant of 3 seconds: a heat of 1.0 reads about 0.37 after
    // 3 seconds and 0.14 after 6.
    return (float) (std::exp (-std::max (secondsNow() - lastRollTime, 0.0) / 3.0) * lastHeat);
}

void MorvelProcessor::prepareToPlay (double sampleRate, int)
{
    preparedSampleRate = sampleRate > 0.0 ? sampleRate : 48000.0;
    engines.prepare (preparedSampleRate);
    // Makes the next block load the engines at once instead of cross-fading.
    audioLoadPending = true;
    prepared = true;
}

void MorvelProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;
    tolvane::platform::silenceBadInput (buffer, getTotalNumInputChannels());

    const int numSamples = buffer.getNumSamples();
    if (numSamples <= 0 || buffer.getNumChannels() < 2)
        return;
    if (! prepared)
    {
        if (! buffer.hasBeenCleared())
            buffer.clear();
        return;
    }

    // The host's rate, or the prepared one when the host did not report it.
    const double rate = getSampleRate() > 0.0 ? getSampleRate() : preparedSampleRate;
    const float blockSeconds = (float) (numSamples / std::max (rate, 1.0));

    const bool rollHigh = rollParam->load() > 0.5f;
    // Acts on the rising edge, so a switch held on rolls once. The press is remembered in case the
    // lock is busy, along with the state load count that shows whether it is still valid.
    if (rollHigh && ! rollWasHigh)
    {
        rollPending = true;
        rollEdgeStateLoads = stateLoads.load();
    }
    rollWasHigh = rollHigh;

    const bool held = mutateParam->load() > 0.5f;
    if (! held)
        mutateHoldSeconds = mutateStepSeconds = 0.0f;

    bool changed = false;
    // Compares with the last value seen rather than with the rack, which detects host moves
    // without the lock.
    for (int i = 0; i < numSlotParameters && ! changed; ++i)
        changed = std::abs (slotParams[i]->load() - lastSeenSlotValues[i].load()) > 1e-5f;

    if ((rollPending || held || changed) && rackLock.tryEnter())
    {
        // A host state loaded since: the press and the hold belonged to the rack it replaced.
        if (seenStateLoads != stateLoads.load())
        {
            seenStateLoads = stateLoads.load();
            mutateHoldSeconds = mutateStepSeconds = 0.0f;
        }
        if (rollPending && rollEdgeStateLoads != seenStateLoads)
            rollPending = false;

        if (rollPending)
        {
            roll (audioRandom, secondsNow());
            rollPending = false;
        }
        if (held)
        {
            mutateHoldSeconds += blockSeconds;
            mutateStepSeconds += blockSeconds;
            // Steps come at block boundaries: with 1024 samples at 48 kHz a block lasts about 21
            // ms, so the eighth block triggers one. A block that misses the lock adds nothing to
            // the hold.
            if (mutateStepSeconds >= 0.16f)
            {
                mutateStepSeconds = 0.0f;
                mutateStep (audioRandom, brnx::mutateAmountForHold (mutateHoldSeconds));
            }
        }
        // Checked under the lock, where writeRackToParameters raises the counter. During a write
        // the differences are left for a later block.
        if (changed && slotParameterWrites.load() == 0)
        {
            bool anySet = false;
            for (int i = 0; i < numSlotParameters; ++i)
            {
                const float v = slotParams[i]->load();
                if (std::abs (v - lastSeenSlotValues[i].load()) <= 1e-5f)
                    continue;
                // Noted even for an absent slot, or the same difference would be found again in
                // each block.
                lastSeenSlotValues[i] = v;
                const int slot = i / 4;
                const int knob = i % 4;
                if (isPresent (slot) && std::abs (rack.slots[slot].values[knob] - v) > 1e-5f)
                {
                    rack.slots[slot].values[knob] = juce::jlimit (0.0f, 1.0f, v);
                    anySet = true;
                }
            }
            if (anySet)
                commitRack (valuesChanged, 0.03f);
        }
        rackLock.exit();
    }

    if ((audioLoadPending || changeCount.load() != seenChangeCount) && rackLock.tryEnter())
    {
        const auto chainSpec = makeChainSpec (rack);
        // Commits raise the counter under the same lock, so this number belongs to the rack just
        // copied. Several commits between two blocks become one hand-over.
        seenChangeCount = changeCount.load();
        // The strongest change wins: a load replaces the engines outright, a new rack fades with
        // the full tail, and a structural edit caps the tail at 2 seconds. With a tail of 6 those
        // are 6 and 2.
        if (audioLoadPending || engineLoadRequested)
            engines.setEnginesNow (chainSpec);
        else if (replaceCount != seenReplaceCount)
            engines.crossFadeTo (chainSpec, 0.03f, settings.tail);
        else if (structureCount != seenStructureCount)
            engines.crossFadeTo (chainSpec, 0.12f, std::min (settings.tail, 2.0f));
        else
            engines.updateValues (chainSpec, valueFadeSeconds);
        seenReplaceCount = replaceCount;
        seenStructureCount = structureCount;
        engineLoadRequested = false;
        audioLoadPending = false;
        rackLock.exit();
    }

    const auto host = tolvane::platform::readHostPosition (getPlayHead());
    const double bpm = host.bpm.value_or (120.0);
    const bool playing = host.playing && host.ppq.has_value();
    const double ppq = playing ? *host.ppq : 0.0;
    tempoBpm = bpm;

    if (getTotalNumInputChannels() == 0)
        buffer.clear();

    float* left = buffer.getWritePointer (0);
    float* right = buffer.getWritePointer (1);
    // With mono input the right channel holds no input of its own, so the left one feeds both
    // sides.
    const float* inRight = getTotalNumInputChannels() >= 2 ? right : left;
    engines.processEngines (left, inRight, left, right, numSamples, bpm, ppq, playing);
    for (int ch = 2; ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, numSamples);

    tolvane::platform::clearIfNonFinite (*this, buffer);

    // A gain of 0.5 gives about -6 dB. Zero has no logarithm and reads as the -60 dB floor.
    auto toDb = [] (float gain) { return gain > 0.0f ? std::max (-60.0f, 20.0f * std::log10 (gain)) : -60.0f; };
    outputLevel = engines.getOutputLevel();
    matchGainDb = toDb (engines.getMatchGain());
    limiterGainDb = toDb (engines.getMinLimiterGain());
}

void MorvelProcessor::timerCallback()
{
    historyHousekeeping();
    // The flag is cleared before the rack is copied, so a commit that arrives during the push
    // raises it again for the next tick.
    if (parametersNeedSync.exchange (false))
        pushRackToParameters();
}

void MorvelProcessor::setSlotParameter (int slot, int knob, float value)
{
    if (slot < 0 || slot >= maxSlots || knob < 0 || knob > 3)
        return;
    // Recorded first, so that the next block never takes the pushed value back into the rack.
    lastSeenSlotValues[slot * 4 + knob] = value;
    // The range is 0 to 1, so the normalised value equals the knob value and the two can be
    // compared directly. Equal values are not sent to the host again.
    if (auto* parameter = apvts.getParameter (slotValueParamId (slot, knob)))
        if (parameter->getValue() != value)
            parameter->setValueNotifyingHost (value);
}

void MorvelProcessor::pushRackToParameters()
{
    writeRackToParameters (AbsentSlots::keep);
}

// Copies the rack under rackLock but writes the parameters after releasing it, because notifying
// the host can call back into this class. The outer lock keeps two such writes from interleaving.
void MorvelProcessor::writeRackToParameters (AbsentSlots absent)
{
    const juce::ScopedLock serial (slotParameterWriteLock);
    RackState copy;
    {
        const RackLockGuard lock (rackLock);
        copy = rack;
        // Raised in the same locked section as the copy, so the audio thread cannot slip in
        // between and take an old parameter value into the rack.
        ++slotParameterWrites;
    }

    for (int slot = 0; slot < maxSlots; ++slot)
    {
        const bool present = slot < copy.numSlots;
        if (! present && absent == AbsentSlots::keep)
            continue;
        for (int knob = 0; knob < 4; ++knob)
        {
            auto* parameter = apvts.getParameter (slotValueParamId (slot, knob));
            const float value = present ? copy.slots[slot].values[knob]
                                        : (parameter != nullptr ? parameter->getDefaultValue() : 0.5f);
            setSlotParameter (slot, knob, value);
        }
    }

    // Lowered after the last value is written; from here on the audio thread treats differences as
    // host moves again.
    --slotParameterWrites;
}

} // namespace morvel
