/*
 * Records the incoming stereo signal, waits for a phrase to end and answers it with rearranged
 * snippets of that recording, mixed with fog grains and reverb ahead of an output limiter. For
 * each sample the voices read the recording first; then the input plus a share of the voices' own
 * sound is written to it and passed to the detector, whose finished phrases schedule the next
 * reply. Two time scales run side by side: memory write positions, which stand still while frozen,
 * and sampleClock, which keeps counting. Reply numbers seed the plans, so prewarmReplies can work
 * out ahead of time what startReply will play.
 */
#include "plugins/quenbry/processor/QuenbryProcessor.h"
#include "shared/platform/HostPosition.h"
#include "shared/platform/SaneInput.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace
{
// Raises a shared maximum without a lock. A failed exchange reloads current, so the test repeats
// against the newer value and a larger peak stored in the meantime is kept. With 0.5 stored, a
// peak of 0.3 writes nothing.
void raisePeak (std::atomic<float>& published, float peak)
{
    auto current = published.load (std::memory_order_relaxed);
    while (peak > current && ! published.compare_exchange_weak (current, peak, std::memory_order_relaxed))
    {
    }
}

// Indexed by the patienceNote choice, in quarter-note beats. Bar entries are scaled by the time
// signature in processBlock: -2.0 gives 8 beats in 4/4 and 6 beats in 3/4.
constexpr double patienceNoteBeats[] = { 0.25, 0.5, 1.0, 2.0, -1.0, -2.0 }; // negative: bars
} // namespace

// Reply log ---------------------------------------------------------------------------------

void QuenbryProcessor::ReplySlot::write (std::int64_t replyNumber, const qnby::dsp::ReplyPlan& plan)
{
    // The words start at zero so that bytes beyond the end of the plan are defined when the last
    // word is stored. The plan has to fit into numWords words and survive a bytewise copy.
    std::array<std::uint64_t, numWords> words {};
    std::memcpy (words.data(), &plan, sizeof (plan));
    // Each word is released after the -1, so a reader that sees a new word also sees the -1.
    sequence.store (-1, std::memory_order_relaxed);
    for (size_t i = 0; i < numWords; ++i)
        planWords[i].store (words[i], std::memory_order_release);
    // Stored last and with release order: a reader that finds this number also finds the words
    // stored before it.
    sequence.store (replyNumber, std::memory_order_release);
}

// Copies without blocking the writer and accepts the copy only if the slot carried the wanted
// number both before and after. On failure plan is left untouched, because the words go to a local
// array first.
bool QuenbryProcessor::ReplySlot::read (std::int64_t replyNumber, qnby::dsp::ReplyPlan& plan) const
{
    if (sequence.load (std::memory_order_acquire) != replyNumber)
        return false;
    std::array<std::uint64_t, numWords> words {};
    for (size_t i = 0; i < numWords; ++i)
        words[i] = planWords[i].load (std::memory_order_acquire);
    // A write that began during the copy has changed the number by now, so a mixture of two plans
    // is rejected here. The acquire loads above keep this second check from moving ahead of the
    // copy.
    if (sequence.load (std::memory_order_relaxed) != replyNumber)
        return false;
    std::memcpy ((void*) &plan, words.data(), sizeof (plan));
    return true;
}

// The log is a ring indexed by the number modulo its size, so a newer reply eventually takes over
// an older one's slot. The number check inside the slot then makes this return false for the older
// one. Numbers start at 1, and zero or less means no reply.
bool QuenbryProcessor::readReply (std::int64_t replyNumber, qnby::dsp::ReplyPlan& plan) const
{
    if (replyNumber <= 0)
        return false;
    return replyLog[(size_t) (replyNumber % (std::int64_t) replyLog.size())].read (replyNumber, plan);
}

void QuenbryProcessor::writeReplyLog (std::int64_t replyNumber, const qnby::dsp::ReplyPlan& plan)
{
    replyLog[(size_t) (replyNumber % (std::int64_t) replyLog.size())].write (replyNumber, plan);
    // Published after the slot is filled, so that whoever reads this number can already look its
    // plan up.
    lastReplyNumber.store (replyNumber);
}

// The fields are loaded one after another while the audio thread may be storing new ones, so the
// result is a display snapshot whose parts can come from neighbouring blocks.
QuenbryProcessor::ConversationStatus QuenbryProcessor::getConversationStatus() const
{
    ConversationStatus status;
    for (int i = 0; i < numVoices; ++i)
    {
        status.voices[(size_t) i] = { voicePosition[(size_t) i].load(), voiceSnippet[(size_t) i].load(),
                                      voicePlaying[(size_t) i].load(), voiceReplyNumber[(size_t) i].load() };
        status.anyVoicePlaying = status.anyVoicePlaying || status.voices[(size_t) i].playing;
    }
    const auto countdown = replyCountdown.load();
    // A negative countdown means no reply is pending and is passed on as -1. Otherwise samples
    // become seconds: 24000 at 48 kHz gives 0.5.
    status.secondsUntilAnswer = countdown < 0 ? -1.0 : (double) countdown / memory.sampleRate.load();
    status.lastReplyNumber = lastReplyNumber.load();
    return status;
}

// Planning ----------------------------------------------------------------------------------

bool QuenbryProcessor::isRowActive (int row) const
{
    // One soloed row anywhere makes the solo switches decide alone, and mutes are ignored. A row
    // that is both soloed and muted is therefore active.
    bool anySolo = false;
    for (const auto& solo : rowSoloed)
        anySolo = anySolo || solo.load();
    return anySolo ? rowSoloed[(size_t) row].load() : ! rowMuted[(size_t) row].load();
}

// Takes a snapshot of the controls, with percentages scaled to 0..1. Prewarming and starting a
// reply each take their own, so a control moved in between can lead to a plan other than the
// prewarmed one.
qnby::dsp::ReplySettings QuenbryProcessor::makeReplySettings (bool synced) const
{
    qnby::dsp::ReplySettings s;
    s.cheek = value (pCheek) / 100.0f;
    s.weights = { value (pShuffle) / 100.0f, value (pReverse) / 100.0f, value (pPitch) / 100.0f,
                  value (pStretch) / 100.0f, value (pShape) / 100.0f };
    for (int row = 0; row < qnby::dsp::numReplyRows; ++row)
        s.rowActive[(size_t) row] = isRowActive (row);
    s.shuffleOrder = isOn (pShuffleOrder);
    s.shuffleDrop = isOn (pShuffleDrop);
    s.shuffleDouble = isOn (pShuffleDouble);
    s.shuffleKeepFirst = isOn (pShuffleKeepFirst);
    s.reverseSnippets = isOn (pReverseSnippets);
    s.reversePhrase = isOn (pReversePhrase);
    s.pitchThird = isOn (pPitchThird);
    s.pitchFifth = isOn (pPitchFifth);
    s.pitchOctaveUp = isOn (pPitchOctaveUp);
    s.pitchOctaveDown = isOn (pPitchOctaveDown);
    s.pitchMinor = isOn (pPitchMinor);
    s.stretchHalf = isOn (pStretchHalf);
    s.stretchDouble = isOn (pStretchDouble);
    s.stretchFree = isOn (pStretchFree);
    s.synced = synced;
    s.shapeFilter = isOn (pShapeFilter);
    s.shapeSwell = isOn (pShapeSwell);
    return s;
}

void QuenbryProcessor::setVoicePan (int voice, int voiceTotal)
{
    static constexpr float pans[3][3] = { { 0.0f, 0.0f, 0.0f }, { -0.6f, 0.6f, 0.0f }, { -0.75f, 0.0f, 0.75f } };
    const float p = pans[voiceTotal - 1][voice];
    const float angle = (p + 1.0f) * std::numbers::pi_v<float> / 4.0f;
    voicePanLeft[(size_t) voice] = std::cos (angle) * std::numbers::sqrt2_v<float>;
    voicePanRight[(size_t) voice] = std::sin (angle) * std::numbers::sqrt2_v<float>;
}

// Plans and starts one reply per voice at the given memory position. Each voice gets its own
// number and hence its own seed, so several voices answer the same phrase differently.
void QuenbryProcessor::startReply (const qnby::dsp::Phrase& phrase, std::int64_t position, bool synced)
{
    const int n = voiceCount();
    // Dividing by the square root of the voice count keeps the summed power of unrelated voices
    // roughly level: three voices are each scaled by about 0.58.
    voiceNormalise = 1.0f / std::sqrt ((float) n);
    const auto settings = makeReplySettings (synced);
    // The oldest position the memory still holds, so that the planner knows how far back it may
    // reach.
    const auto oldest = position - memory.available (position);
    for (int i = 0; i < n; ++i)
    {
        const auto replyNumber = replyCounter + 1;
        const auto seed = seedBase() * 1000003ull + (std::uint64_t) replyNumber;
        const auto plan = qnby::dsp::planReply (detector, phrase, oldest, sampleRate, settings, seed);
        // An empty plan uses up no number: replyCounter moves on only below this test, which keeps
        // the seeds in step with what was really played.
        if (plan.count == 0)
            break;
        replyCounter = replyNumber;
        voices[(size_t) i].start (plan, memory, position);
        setVoicePan (i, n);
        voiceReplyNumber[(size_t) i].store (replyNumber);
        writeReplyLog (replyNumber, plan);
    }
    stretchFarm.cancelOwnedJobs (phrase.start, true);
}

// Runs the same planner as startReply with the seeds the next replies will have, and requests the
// stretched snippets early. This works as long as the seed formula and the numbering, replyCounter
// + 1 + i, stay identical in both methods.
void QuenbryProcessor::prewarmReplies (const qnby::dsp::Phrase& phrase, std::int64_t position,
                                       std::int64_t samplesUntilStart, bool synced)
{
    // Jobs are owned by the phrase start. Unmarking them here, requesting the current set and then
    // cancelling what is still unmarked replaces an earlier forecast for the same phrase.
    stretchFarm.unmarkOwnerJobs (phrase.start);
    const int n = voiceCount();
    const auto settings = makeReplySettings (synced);
    const auto crossFade = voices[0].getCrossFadeLength();
    const auto oldest = position - memory.available (position);
    for (int i = 0; i < n; ++i)
    {
        const auto seed = seedBase() * 1000003ull + (std::uint64_t) (replyCounter + 1 + i);
        const auto plan = qnby::dsp::planReply (detector, phrase, oldest, sampleRate, settings, seed);
        std::int64_t offset = 0;
        // Limited to the first four snippets of each voice.
        for (int k = 0; k < std::min (4, plan.count); ++k)
        {
            const auto& s = plan.snippets[(size_t) k];
            // Playing time is source length divided by rate: 4800 samples at rate 0.5 last 9600.
            // Adding these up tells when each later snippet is needed, and snippets without
            // stretching must count as well.
            const auto duration = (std::int64_t) std::llround ((double) (s.end - s.start) / (double) s.rate);
            // An overdue reply has a negative samplesUntilStart, which counts as zero here. The
            // extra crossFade samples cover the overlap past the snippet's own end.
            if (qnby::dsp::needsStretching (s))
                stretchFarm.requestJob (s, position, std::max ((std::int64_t) 0, samplesUntilStart) + offset,
                                        duration + crossFade, phrase.start);
            offset += duration;
        }
    }
    stretchFarm.cancelUnmarkedOwnerJobs (phrase.start);
}

void QuenbryProcessor::stopAllVoices()
{
    for (auto& voice : voices)
        voice.stop();
}

bool QuenbryProcessor::isAnyVoiceActive() const
{
    for (const auto& voice : voices)
        if (voice.isPlaying())
            return true;
    return false;
}

// Both paths stay at full level in the middle, and moving away from it turns down just the
// opposite path by up to 36 dB. A mix of 0.4 gives dry 1 and wet -7.2 dB.
std::pair<float, float> QuenbryProcessor::computeMixGains (float mix)
{
    const float m = juce::jlimit (0.0f, 1.0f, mix);
    const float d = (m - 0.5f) * 72.0f;
    float dry = d <= 0.0f ? 1.0f : decibelsToGain (-d);
    float wet = d >= 0.0f ? 1.0f : decibelsToGain (d);
    // 36 dB down is still audible, so the last 5 % at either end also fades linearly to zero and
    // the extremes are purely dry or purely wet.
    if (m < 0.05f)
        wet *= m / 0.05f;
    if (m > 0.95f)
        dry *= (1.0f - m) / 0.05f;
    return { dry, wet };
}

// Leaves samples up to 0.9 unchanged and bends larger ones towards a limit of 0.98, keeping the
// sign. An input of 1.0 comes out as about 0.97.
float QuenbryProcessor::softClip (float x)
{
    const float a = std::abs (x);
    if (a <= 0.9f)
        return x;
    return std::copysign (0.9f + 0.08f * std::tanh ((a - 0.9f) / 0.08f), x);
}

// Moves a due time, in sampleClock units, forward to the next grid line less a 3 ms lead. At 48
// kHz and 120 bpm with a one-beat grid, clock and song position at 0, a due time of 30000 lies
// 1.26 beats in with its lead, rounds up to beat 2 and becomes 48000 - 144 = 47856.
std::int64_t QuenbryProcessor::alignToBeatGrid (std::int64_t due) const
{
    if (gridBeats <= 0.0 || samplesPerBeat <= 0.0)
        return due;
    const auto lead = (double) std::llround (0.003 * sampleRate);
    const double c = (double) sampleClock;
    // The small subtraction keeps a time that already sits on a line from being pushed to the next
    // one by rounding error. It relies on songPositionBeats and sampleClock both describing the
    // start of the current block.
    const double k = std::ceil ((((double) due + lead - c) / samplesPerBeat + songPositionBeats) / gridBeats - 1e-9);
    return (std::int64_t) std::llround ((k * gridBeats - songPositionBeats) * samplesPerBeat) + sampleClock
           - (std::int64_t) lead;
}

// The audio block -----------------------------------------------------------------------------

void QuenbryProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    tolvane::platform::silenceBadInput (buffer, getTotalNumInputChannels());
    stretchFarm.setRealtime (! isNonRealtime());

    // Handled before the early return, so controllers and the freeze note still work in a block
    // without samples. Clearing afterwards means no MIDI is passed on.
    handleMidi (midi);
    midi.clear();

    const int n = buffer.getNumSamples();
    if (n <= 0 || buffer.getNumChannels() < 2)
        return;

    // A mono input fills channel 0 alone, so it is copied to the right. A buffer flagged as
    // cleared is silent on both sides already.
    if (getTotalNumInputChannels() == 1 && ! buffer.hasBeenCleared())
        buffer.copyFrom (1, 0, buffer, 0, 0, n);

    float* left = buffer.getWritePointer (0);
    float* right = buffer.getWritePointer (1);

    // Input gain; a sample that is not finite becomes 0 before anything else sees it.
    inputGain.setTargetValue (decibelsToGain (value (pInputGain)));
    float inPeak = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float g = inputGain.getNextValue();
        left[i] = std::isfinite (left[i]) ? left[i] * g : 0.0f;
        right[i] = std::isfinite (right[i]) ? right[i] * g : 0.0f;
        inPeak = std::max ({ inPeak, std::abs (left[i]), std::abs (right[i]) });
    }
    raisePeak (inputPeak, inPeak);

    // Set before the voices and the planner ask the memory what it still holds.
    memory.setLength (value (pMemory));

    const bool forgetOn = isOn (pForget);
    // The single | is deliberate: exchange has to run even when the switch has just been turned
    // on, or the request would survive and wipe the memory again in the next block. The switch
    // acts on its rising edge, so leaving it on wipes once.
    if ((forgetOn && ! forgetWasOn) | forgetRequest.exchange (false))
    {
        // Voices, stretch jobs and the pending reply all refer to recorded positions, so they go
        // together with the recording.
        memory.forget();
        detector.abandonPhrase();
        stopAllVoices();
        stretchFarm.cancelAll();
        replyPending = false;
        chatterPeak = 0.0f;
    }
    forgetWasOn = forgetOn;

    // Transport.
    const auto host = tolvane::platform::readHostPosition (getPlayHead());
    const bool positionValid = host.given, playing = host.playing;
    double bpm = 0.0, ppq = 0.0, barBeats = 4.0;
    if (playing && host.ppq && host.bpm && *host.bpm > 1.0)
    {
        bpm = *host.bpm;
        ppq = *host.ppq;
        // Length of a bar in quarter notes: 6/8 gives 4 * 6 / 8 = 3.
        if (host.timeSignature)
            barBeats = 4.0 * host.timeSignature->numerator / host.timeSignature->denominator;
    }

    // A host that reports no position does not pause anything, since a stopped transport cannot be
    // told apart from a missing one.
    paused = isOn (pPauseOnStop) && positionValid && ! playing;
    if (paused && ! wasPaused)
    {
        replyPending = false;
        stretchFarm.cancelOwnedJobs (std::numeric_limits<std::int64_t>::max(), true);
    }
    wasPaused = paused;
    transportPaused.store (paused);
    pauseFade.setTargetValue (paused ? 0.0f : 1.0f);
    // Requests made during a pause are dropped, so they do not fire all at once when playback
    // resumes.
    if (paused)
    {
        answerNowRequest.store (false);
        replayRequest.store (0);
    }

    const bool isFrozen = isOn (pFreeze) || freezeNoteHeld.load() || paused;
    // A phrase cut off by freezing is given up; otherwise it would join sound from before and
    // after the gap.
    if (isFrozen && ! wasFrozen)
        detector.abandonPhrase();
    wasFrozen = isFrozen;
    memory.frozen.store (isFrozen);
    frozen.store (isFrozen);

    if (isOn (pSync))
    {
        // Starting the transport with sync on returns the whole engine to a known state, so that
        // with a fixed seed a song pass can repeat the earlier one. In random mode the
        // multiply-and-add step gives the new pass another seed.
        if (playing && ! syncWasPlaying)
        {
            memory.forget();
            detector.reset();
            stopAllVoices();
            stretchFarm.cancelAll();
            replyPending = false;
            replyCounter = 0;
            seedState = seedState * 6364136223846793005ull + 1442695040888963407ull;
            fog.reseed (seedBase());
            room.reset();
            halo.reset();
            chatterEnvelope = chatterPeak = 0.0f;
            limiterGain = 1.0f;
            compressorEnvelope = 0.0f;
        }
        syncWasPlaying = playing;
    }
    else
    {
        // A tempo of zero is what marks the rest of the block as unsynced. Clearing syncWasPlaying
        // makes switching sync on during playback count as a fresh start.
        bpm = 0.0;
        syncWasPlaying = false;
    }

    hostBpm.store (bpm);
    const bool synced = bpm > 0.0;
    samplesPerBeat = synced ? sampleRate * 60.0 / bpm : 0.0;
    songPositionBeats = ppq;
    blockStartWritePos = memory.writePosition.load();
    // Added to a memory position, this yields the matching sampleClock time. It is recomputed for
    // each block because the two drift apart while recording is frozen.
    const auto offset = sampleClock - blockStartWritePos;

    const auto minimumWait = (std::int64_t) std::llround (0.25 * sampleRate);
    auto wait = std::max (minimumWait, (std::int64_t) std::llround (value (pPatience) * sampleRate));
    gridBeats = 0.0;
    if (synced)
    {
        const int note = juce::jlimit (0, 5, juce::roundToInt (value (pPatienceNote)));
        const double beats = patienceNoteBeats[note] > 0.0 ? patienceNoteBeats[note] : -patienceNoteBeats[note] * barBeats;
        // The quarter-second minimum holds with sync too: a 1/16 at 120 bpm lasts 0.125 s and is
        // raised to 0.25 s.
        wait = std::max (minimumWait, (std::int64_t) std::llround (beats * samplesPerBeat));
        // Replies snap to whole beats, or to the chosen note when that is shorter.
        gridBeats = std::min (1.0, beats);
    }
    auto dueFor = [&] (const qnby::dsp::Phrase& phrase)
    {
        const auto due = phrase.end + wait + offset;
        return gridBeats > 0.0 ? alignToBeatGrid (due) : due;
    };

    if (answerNowRequest.exchange (false))
    {
        qnby::dsp::Phrase phrase;
        bool found = false;
        const auto phraseStart = detector.currentPhraseStart.load();
        // Prefers the phrase still being played, closed at the current write position, over the
        // last finished one. With neither, the request is used up without effect.
        if (phraseStart >= 0)
        {
            const auto first = detector.currentFirstOnset.load();
            phrase = { phraseStart, memory.writePosition.load(), first, detector.onsetCount.load() - first, false };
            found = true;
        }
        else if (detector.phraseCount.load() > 0)
        {
            phrase = detector.phraseAt (detector.phraseCount.load() - 1);
            found = true;
        }
        if (found)
        {
            startReply (phrase, blockStartWritePos, synced);
            replyPending = false;
        }
    }

    if (const auto replay = replayRequest.exchange (0); replay > 0)
    {
        qnby::dsp::ReplyPlan plan;
        // Fails when the slot has since been reused, and whatever is playing then carries on. On
        // success the logged plan plays on one voice, centred and at full level, and keeps its old
        // number.
        if (readReply (replay, plan))
        {
            stopAllVoices();
            voices[0].start (plan, memory, blockStartWritePos);
            voicePanLeft[0] = voicePanRight[0] = 1.0f;
            voiceNormalise = 1.0f;
            voiceReplyNumber[0].store (replay);
            replyPending = false;
        }
    }

    const auto [dry, wet] = computeMixGains (value (pMix) / 100.0f);
    dryGain.setTargetValue (dry);
    wetGain.setTargetValue (wet * decibelsToGain (value (pPresetLevel)));

    const float u = value (pFog) / 100.0f;
    const bool haloOn = isOn (pHalo);
    fog.amount = juce::jlimit (0.0f, 1.0f, u);
    fog.grainLengthFactor = haloOn ? juce::jlimit (1.0f, 3.0f, 1.0f + u) : 1.0f;
    room.setDecay (value (pRoom));
    halo.setDecay (value (pRoom));
    // 20 ms plus up to 100 ms with fog: 30 % gives 50 ms, or 2400 samples at 48 kHz. The clamp
    // keeps the delay inside its line.
    halo.preDelay = juce::jlimit (1, std::max (1, halo.getPreDelayLineSize() - 2),
                                  (int) std::lround ((0.02 + 0.1 * u) * sampleRate));
    halo.shimmerAmount = juce::jlimit (0.0f, 0.8f, 0.55f * u);
    const float uPositive = std::max (0.0f, u);
    const float fogGain = std::pow (uPositive, 0.7f) * 1.2f;
    const float roomSend = std::sqrt (uPositive) * 0.25f;
    const float haloSend = std::pow (uPositive, 0.8f);
    const float haloDuck = juce::jlimit (0.0f, 1.0f, (u - 0.5f) * 2.0f) * 0.65f;
    haloFade.setTargetValue (haloOn ? 1.0f : 0.0f);

    const float chatter = value (pChatter) / 100.0f;
    // Linear up to 90 %, then steeper, so that 100 % feeds back with a gain of 1.15. The ceiling
    // in the sample loop keeps that from growing without bound.
    const float chatterAmount = chatter <= 0.9f ? chatter : 0.9f + (chatter - 0.9f) * 2.5f;

    float wetPeak = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const auto pos = memory.writePosition.load (std::memory_order_relaxed);
        // A due reply waits until the voices have finished instead of cutting them off.
        if (replyPending && sampleClock + i >= replyDueTime && ! isAnyVoiceActive())
        {
            replyPending = false;
            startReply (pendingPhrase, pos, synced);
        }

        float wetL = 0.0f, wetR = 0.0f;
        for (int v = 0; v < numVoices; ++v)
        {
            auto& voice = voices[(size_t) v];
            if (! voice.isPlaying())
                continue;
            // Voices render before this sample is recorded, so at pos they can read nothing newer
            // than the previous sample.
            const auto s = voice.render (memory, pos);
            wetL += s.left * voicePanLeft[(size_t) v] * voiceNormalise;
            wetR += s.right * voicePanRight[(size_t) v] * voiceNormalise;
        }
        auto fogSample = fog.render (memory, pos);

        // Once the fade has ended, a paused block keeps multiplying by 0, while normal playback
        // skips the work.
        if (pauseFade.isSmoothing() || paused)
        {
            const float f = pauseFade.getNextValue();
            wetL *= f;
            wetR *= f;
            fogSample.left *= f;
            fogSample.right *= f;
        }
        wetPeak = std::max ({ wetPeak, std::abs (wetL), std::abs (wetR) });

        if (! isFrozen)
        {
            float inL = left[i], inR = right[i];
            chatterPeak = std::max ({ chatterPeak, std::abs (inL), std::abs (inR) });
            if (chatterAmount > 0.0f)
            {
                const float cL = wetL * chatterAmount, cR = wetR * chatterAmount;
                // The envelope jumps up at once and decays slowly, so it is at least as large as
                // the current feedback sample. Scaling by ceiling / envelope therefore keeps the
                // feedback within the ceiling: an envelope of 1.4 against 0.7 halves it.
                chatterEnvelope = std::max ({ chatterEnvelope * chatterDecay, std::abs (cL), std::abs (cR) });
                // Above 90 % the ceiling also follows the loudest input since the last reset, so
                // quiet playing is not buried under its own echoes.
                const float ceiling = chatter <= 0.9f ? 0.7f : std::min (0.7f, 0.7f * chatterPeak);
                const float g = chatterEnvelope > ceiling ? ceiling / chatterEnvelope : 1.0f;
                inL += g * cL;
                inR += g * cR;
            }
            memory.write (inL, inR);
            // The detector hears the feedback as well, and pos is the position just written.
            detector.process (inL, inR, pos);

            const auto clockNow = sampleClock + i;
            while (handledPhraseCount < detector.phraseCount.load (std::memory_order_relaxed))
            {
                // A newly finished phrase replaces a pending one, so the latest phrase gets the
                // answer.
                const auto phrase = detector.phraseAt (handledPhraseCount++);
                replyPending = true;
                replyDueTime = dueFor (phrase);
                pendingPhrase = phrase;
                pendingCancellable = ! phrase.endedAtLimit;
                prewarmReplies (phrase, pos + 1, replyDueTime - clockNow, synced);
            }

            qnby::dsp::Phrase candidate;
            // A candidate may turn out to be the end of a phrase. Prewarming once per distinct end
            // gives the stretchers a head start without planning again on every sample.
            if (detector.candidatePhrase (candidate))
            {
                if (candidate.end != lastPrewarmedEnd)
                {
                    lastPrewarmedEnd = candidate.end;
                    prewarmReplies (candidate, pos + 1, dueFor (candidate) - clockNow, synced);
                }
            }
            else if (lastPrewarmedEnd >= 0)
            {
                lastPrewarmedEnd = -1;
                const auto inProgress = detector.currentPhraseStart.load (std::memory_order_relaxed);
                // The candidate went away, so its jobs are dropped, unless a pending reply belongs
                // to the same phrase start and still needs them.
                if (inProgress >= 0 && ! (replyPending && pendingPhrase.start == inProgress))
                    stretchFarm.cancelOwnedJobs (inProgress, false);
            }

            const auto newStart = detector.currentPhraseStart.load (std::memory_order_relaxed);
            // Playing again before the answer is due withdraws it. newStart is a memory position,
            // hence the offset before comparing it with replyDueTime. Phrases with endedAtLimit
            // set are exempt.
            if (replyPending && pendingCancellable && newStart >= 0 && newStart >= pendingPhrase.end
                && newStart + offset < replyDueTime)
            {
                replyPending = false;
                stretchFarm.cancelOwnedJobs (pendingPhrase.start, false);
            }
        }

        fogSample.left *= fogGain;
        fogSample.right *= fogGain;
        const float fade = haloFade.getNextValue();

        float reverbL = 0.0f, reverbR = 0.0f;
        // During the crossfade both reverbs run. When one is fully faded out it is reset once,
        // guarded by its running flag, so an old tail cannot come back when the switch is flipped
        // again.
        if (fade < 1.0f)
        {
            const auto r = room.process (wetL * roomSend + fogSample.left, wetR * roomSend + fogSample.right);
            reverbL = (1.0f - fade) * r.left;
            reverbR = (1.0f - fade) * r.right;
            roomRunning = true;
        }
        else if (roomRunning)
        {
            room.reset();
            roomRunning = false;
        }
        if (fade > 0.0f)
        {
            const auto h = halo.process (wetL * haloSend + fogSample.left, wetR * haloSend + fogSample.right);
            reverbL += fade * 0.7f * h.left;
            reverbR += fade * 0.7f * h.right;
            haloRunning = true;
        }
        else if (haloRunning)
        {
            halo.reset();
            haloRunning = false;
        }

        const float w = wetGain.getNextValue();
        const float d = dryGain.getNextValue();
        // Halo lowers the direct voices once fog passes 50 %, by up to 65 % at full fog.
        const float duck = 1.0f - fade * haloDuck;
        // left[i] still holds the gained input here, because the feedback was added to copies; it
        // serves as the dry signal.
        left[i] = (duck * wetL + 0.35f * fogSample.left + reverbL) * w + d * left[i];
        right[i] = (duck * wetR + 0.35f * fogSample.right + reverbR) * w + d * right[i];
    }

    sampleClock += n;
    stretchFarm.advanceClock (n);

    // Voices are stopped after the fade has run out, as stopping them at full level would click.
    if (paused && ! pauseFade.isSmoothing() && isAnyVoiceActive())
    {
        stopAllVoices();
        stretchFarm.cancelAll();
    }

    // Output stage.
    outputGain.setTargetValue (decibelsToGain (value (pOutputGain)));
    const bool limit = isOn (pLimit);
    const float ceiling = std::pow (10.0f, -1.0f / 20.0f);
    bool nonFinite = false;
    float outPeak = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float g = outputGain.getNextValue();
        float l = g * left[i], r = g * right[i];
        if (limit)
        {
            const float peak = std::max (std::abs (l), std::abs (r));
            const float a = peak > compressorEnvelope ? compressorAttack : compressorRelease;
            // Rising levels use the fast coefficient and falling ones the slow one. One envelope
            // serves both channels, so the stereo image does not shift.
            compressorEnvelope = (compressorEnvelope - peak) * a + peak;
            const float level = compressorEnvelope > 0.0f ? std::max (-120.0f, 20.0f * std::log10 (compressorEnvelope)) : -120.0f;
            // 2:1 compression above -6 dB with a 6 dB soft knee. A level of -2 dB is 4 dB over and
            // is cut by 2 dB; at 3 dB over both formulas give -1.5 dB, so the curve has no step.
            const float over = level + 6.0f;
            float reduction = 0.0f;
            if (over > 3.0f)
                reduction = -0.5f * over;
            else if (over > -3.0f)
                reduction = -0.5f * (over + 3.0f) * (over + 3.0f) / 12.0f;
            if (reduction < 0.0f)
            {
                const float gr = std::pow (10.0f, reduction / 20.0f);
                l *= gr;
                r *= gr;
            }

            // Measured after compression. The gain needs a moment to fall, so short peaks can pass
            // the -1 dB target, and softClip catches those.
            const float level2 = std::max (std::abs (l), std::abs (r));
            const float target = level2 > ceiling ? ceiling / level2 : 1.0f;
            const float b = limiterGain > target ? limiterAttack : limiterRelease;
            limiterGain = (limiterGain - target) * b + target;
            l = softClip (l * limiterGain);
            r = softClip (r * limiterGain);
        }
        else
        {
            // Cleared while off, so that switching the limiter on does not start from an old gain.
            limiterGain = 1.0f;
            compressorEnvelope = 0.0f;
        }
        if (! std::isfinite (l) || ! std::isfinite (r))
        {
            l = r = 0.0f;
            nonFinite = true;
        }
        left[i] = l;
        right[i] = r;
        outPeak = std::max ({ outPeak, std::abs (l), std::abs (r) });
    }

    // Filters and envelopes feed on their own past, so one bad value would keep coming back.
    // Muting the sample is not enough, and the state that could hold it is cleared.
    if (nonFinite)
    {
        stopAllVoices();
        stretchFarm.cancelAll();
        room.reset();
        halo.reset();
        compressorEnvelope = 0.0f;
        limiterGain = 1.0f;
        if (! std::isfinite (chatterEnvelope))
            chatterEnvelope = 0.0f;
    }

    raisePeak (outputPeak, outPeak);
    fog.publishGrains();

    for (int v = 0; v < numVoices; ++v)
    {
        voicePosition[(size_t) v].store (voices[(size_t) v].currentPosition());
        voiceSnippet[(size_t) v].store (voices[(size_t) v].getCurrentSnippet());
        voicePlaying[(size_t) v].store (voices[(size_t) v].isPlaying());
    }
    replyCountdown.store (replyPending ? std::max ((std::int64_t) 0, replyDueTime - sampleClock) : -1);
    // A meter that decays with a 0.25 s time constant whatever the block size: 480 samples at 48
    // kHz multiply it by about 0.96, unless this block was louder.
    voiceLevel.store (std::max (voiceLevel.load() * std::exp (-(float) n / (0.25f * (float) sampleRate)), wetPeak));
}
