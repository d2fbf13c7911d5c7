/*
 * Morphs between the edited and the other sound by running up to two chains on the same input and
 * crossfading what they add to the delayed dry signal. process cuts a buffer into chunks of the
 * prepared size, and processChunkHere cuts those into sub-blocks. In each, the morph and the blend
 * are settled first, then events, value jitter and module targets, since each step reads what the
 * former wrote; only then do the chains run and the output stage follows. A new other sound waits
 * behind a lock until process takes it over.
 */
#include "plugins/korvalen/engine/morph/MorphEngine.h"

#include "plugins/korvalen/engine/space/ReverbTank.h"
#include "plugins/korvalen/engine/dsp/RunLanes.h"
#include "plugins/korvalen/engine/morph/SoundBlend.h"
#include "shared/platform/WideInstructions.h"

#include <algorithm>
#include <cmath>

namespace krvn::dsp
{

namespace
{
// The reads go latency + 1 samples back, so the line has to be longer than the latency itself.
int dryLineLength (int latency) { return latency + 12; }
} // namespace

MorphEngine::MorphEngine()
{
    accidentLevels.fill (0.0f);
    blendEdited = blendOther = playedSound = currentSound;
    scratch.assign ((size_t) preparedBlockSize, 0.0f);
}

void MorphEngine::prepare (double newSampleRate, int maxBlock)
{
    scope.decimation.store (newSampleRate > 144000.0 ? 4 : (newSampleRate > 72000.0 ? 2 : 1), std::memory_order_relaxed);
    scope.decimationCounter = 0;
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    preparedBlockSize = std::max (64, maxBlock);

    for (auto& chain : chains)
        chain.prepare (sampleRate);

    // Read only once the chains are prepared, because the tape's base delay is asked for here and
    // the dry lines must match it.
    latency = chains[0].tape.getBaseDelay() + RotorModule::latencySamples;
    for (auto& line : dryLines)
        line.setMinimumLength (dryLineLength (latency));

    scratch.assign ((size_t) preparedBlockSize, 0.0f);
    outputCoefficients.forget();
    matchCoefficient.forget();
    // This coefficient is worked out from the sample rate, so a kept value from the old rate must
    // not be used for the same k.
    levelCoefficient.forget();

    const int rampSteps = (int) std::floor (0.05 * sampleRate);
    for (auto* smoother : { &mixSmoother, &outputGainSmoother, &inputGainSmoother })
    {
        smoother->reset (rampSteps);
        smoother->setCurrentAndTargetValue (smoother->getTargetValue());
    }

    reset();
}

// Puts each smoothed value straight to where it would settle, so that nothing fades in after a
// reset. The order matters: the blend supplies the module weights and chainsDiffer, and
// resetEvents clears the swap that wakeChain would otherwise apply to the chain's order.
void MorphEngine::reset()
{
    takeOtherSound();
    morphPosition = juce::jlimit (0.0f, 1.0f, currentSound.morph);

    fastInputPower = slowInputPower = slowOutputPower = 0.0f;
    matchStart = matchEnd = 1.0f;
    monoAmount = currentSound.mono ? 1.0f : 0.0f;
    smallestGain = 1.0f;
    limiterFastGain = 1.0f;
    limiterEnvelope = 0.0f;
    resetPending = true;

    const float w = getOtherWeight();
    updateBlend (w);
    resetEvents();

    // The chain mix jumps to the end of its rule; with equal settings the nearer sound's chain carries.
    const float f = chainsDiffer ? smoothstep01 (2.0f * (w - 0.25f)) : (w >= 0.5f ? 1.0f : 0.0f);
    // f is the other sound's share, while chainMix is chain B's, so it turns round when the edited
    // sound is B.
    chainMix = editedIsB ? 1.0f - f : f;

    for (auto& chain : chains)
    {
        chain.reset();
        // Both chains get the same weights before either wakes, because wakeChain copies them from
        // the sister.
        for (int m = 0; m < 8; ++m)
        {
            const int soloed = currentSound.solo;
            chain.module (m).moduleWeight = soloed >= 0 ? (m == soloed ? 1.0f : 0.0f) : moduleWeightTargets[(size_t) m];
        }
    }

    // A chain without a share stays asleep until updateChainMix gives it one.
    if (1.0f - chainMix > 0.0f)
        wakeChain (0);
    if (chainMix > 0.0f)
        wakeChain (1);

    knockOutMarks.fill (false);
    for (auto& line : dryLines)
        line.clear();

    mixSmoother.setCurrentAndTargetValue (juce::jlimit (0.0f, 1.0f, playedSound.mix));
    outputGainSmoother.setCurrentAndTargetValue (juce::Decibels::decibelsToGain (currentSound.output, -1000.0f));
    inputGainSmoother.setCurrentAndTargetValue (juce::Decibels::decibelsToGain (currentSound.input, -1000.0f));
}

void MorphEngine::setOtherSound (const SoundSettings& sound, int editedSlot, bool newHasOther)
{
    const juce::SpinLock::ScopedLockType lock (pendingLock);
    pendingOther = sound;
    pendingEditedIsB = editedSlot == 1;
    pendingHasOther = newHasOther;
    // Raised while the lock is held and after the fields are set. A second call before the audio
    // side has taken the first simply replaces it.
    pendingFlag.exchange (true);
}

void MorphEngine::takeOtherSound()
{
    if (! pendingFlag.load())
        return;

    // The audio thread does not wait for the lock. If a writer holds it, the flag stays up and a
    // later call tries again.
    const juce::SpinLock::ScopedTryLockType lock (pendingLock);
    if (! lock.isLocked())
        return;

    otherSound = pendingOther;
    editedIsB = pendingEditedIsB;
    hasOther = pendingHasOther;
    // Cleared under the lock, so a sound set right afterwards raises it again and is not lost.
    pendingFlag.exchange (false);
}

float MorphEngine::getOtherWeight() const noexcept
{
    if (! hasOther)
        return 0.0f;
    return editedIsB ? 1.0f - morphPosition : morphPosition;
}

void MorphEngine::updateBlend (float otherWeight)
{
    if (blendInputs.unchanged (currentSound, otherSound, otherWeight))
        return;
    chainsDiffer = blendSettings (currentSound, otherSound, otherWeight, moduleWeightTargets.data(), blendEdited, blendOther);
    // Values not taken from a chain's own settings, such as mix, kaputt and kick, come whole from
    // the nearer sound and change over at 0.5.
    playedSound = juce::jlimit (0.0f, 1.0f, otherWeight) >= 0.5f ? blendOther : blendEdited;
}

float MorphEngine::chainMixTarget (float w) const noexcept
{
    // Chain B's share: with different stepped settings it rises from morph 0.25 to 0.75; with equal
    // ones the chain that carries the sound keeps it.
    if (chainsDiffer)
    {
        const float f = smoothstep01 (2.0f * (w - 0.25f));
        return editedIsB ? 1.0f - f : f;
    }
    // A mix caught halfway runs on to its nearer end: 0.6 goes to 1, and the other chain can then
    // fall asleep.
    return chainMix >= 0.5f ? 1.0f : 0.0f;
}

void MorphEngine::updateChainMix (int k)
{
    const float target = chainMixTarget (getOtherWeight());
    // Limits the crossfade to 30 ms from end to end, however fast the morph moves: 32 samples at
    // 48 kHz allow 0.022.
    const float step = (float) k / (float) (0.03 * sampleRate);
    chainMix += juce::jlimit (-step, step, target - chainMix);
}

// Makes a sleeping chain ready to join its sister. It takes over her module weights, so a module
// that is fading stands equally far in both. Its order is set outright with the swap applied,
// because a silent chain needs no order fade and would otherwise begin one in its first sub-block.
// updateBlend must have run, as the order comes from the blended settings.
void MorphEngine::wakeChain (int c)
{
    auto& chain = chains[(size_t) c];
    const auto& sister = chains[(size_t) (1 - c)];
    // Woken before its lines were all zeroed: the rest now.
    chain.finishClearing();
    for (int m = 0; m < 8; ++m)
        chain.module (m).moduleWeight = sister.module (m).moduleWeight;

    const int settingsOrder = c == editedChainIndex() ? blendEdited.order : blendOther.order;
    chain.currentOrderIndex = applyNeighbourSwap (settingsOrder, accident.swapPosition);
    decodeOrder (chain.currentOrderIndex, chain.order.data());
    chain.lastSettingsOrder = settingsOrder;
    chain.orderFade = 1.0f;
    chain.holdOff = 0;
    chain.slowFade = false;
    chain.asleep = false;
}

void MorphEngine::updateModuleTargets (int k)
{
    const int soloed = currentSound.solo;
    const float levelStep = levelCoefficient (k, [&] { return 1.0f - std::exp (-(float) k / (float) (0.03 * sampleRate)); });

    for (int m = 0; m < 8; ++m)
    {
        const bool knocked = accident.knockOutEnds[m] > engineTime;
        // The mark outlives the knock-out, so that stepModuleWeight also uses the slow fade on the
        // way back; processSubBlock takes it off once the weight has arrived.
        if (knocked)
            knockOutMarks[(size_t) m] = true;

        const float blended = moduleWeightTargets[(size_t) m];
        if (soloed >= 0)
            moduleTargets[(size_t) m] = m == soloed ? 1.0f : 0.0f;
        else
            moduleTargets[(size_t) m] = knocked ? 1.0f - blended : blended;

        // Glides within about 30 ms to the levels rolled last, unless the event code has already
        // made them jump.
        accidentLevels[(size_t) m] += (accident.accidentLevelTargets[m] - accidentLevels[(size_t) m]) * levelStep;
    }
}

#if defined(TOLVANE_WIDE_COPY)
// The way into the wide copy, whose symbols the build renames apart from the portable ones.
extern "C" void korvalenWideChunk (MorphEngine& engine, float* left, float* right, int n, const HostTransport& transport, int chunkStart)
{
    engine.processChunkHere (left, right, n, transport, chunkStart);
}
#elif defined(TOLVANE_WIDE_TWIN)
// The name is korvalenWideChunk with the prefix the renaming adds. With C linkage the linker does
// not compare parameters, so both signatures have to change together.
extern "C" void korvalen_engine_wide_korvalenWideChunk (MorphEngine& engine, float* left, float* right, int n,
                                                        const HostTransport& transport, int chunkStart);
#endif

bool MorphEngine::wideCopyAvailable()
{
    return tolvane::platform::wideCopyRuns (TOLVANE_WIDE_TWIN_LINKED);
}

void MorphEngine::process (juce::AudioBuffer<float>& buffer, int totalInputChannels, int totalOutputChannels,
                           const HostTransport& transport)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    if (numSamples <= 0 || numChannels <= 0)
        return;

    // Taken once for the whole buffer, so all its chunks hear the same other sound; while hold is
    // set, the pending one waits.
    if (! hold.load())
        takeOtherSound();

    // A host buffer may exceed the prepared size, but scratch holds only that many samples, so
    // longer buffers go in pieces.
    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        const int length = std::min (preparedBlockSize, numSamples - start);
        float* left = buffer.getWritePointer (0, start);
        float* right = numChannels >= 2 ? buffer.getWritePointer (1, start) : scratch.data();

        // The engine works in stereo throughout: a mono input is copied to the right side, even
        // where the buffer has a second channel that carries no input.
        if (totalInputChannels < 2 || numChannels < 2)
            std::copy (left, left + length, right);

#if defined(TOLVANE_WIDE_TWIN)
        if (wideInstructions)
            korvalen_engine_wide_korvalenWideChunk (*this, left, right, length, transport, start);
        else
#endif
            processChunkHere (left, right, length, transport, start);

        // Halving the sum keeps the level when both sides are equal.
        if (numChannels < 2 || totalOutputChannels < 2)
            for (int i = 0; i < length; ++i)
                left[i] = (left[i] + right[i]) * 0.5f;
    }

    publishReadout();
}

// Delays the input by the engine's latency, so that switching the bypass does not shift the sound
// in time. It goes through the same dry lines as process, which therefore hold recent samples when
// processing resumes. It works sample by sample and needs no scratch, so the buffer's length does
// not matter.
void MorphEngine::processBypassed (juce::AudioBuffer<float>& buffer, int totalInputChannels)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    if (numSamples <= 0 || numChannels <= 0)
        return;

    float* left = buffer.getWritePointer (0);
    float* right = numChannels >= 2 ? buffer.getWritePointer (1) : nullptr;
    const bool stereoIn = right != nullptr && totalInputChannels > 1;

    for (int i = 0; i < numSamples; ++i)
    {
        const float l = left[i];
        const float r = stereoIn ? right[i] : l;
        dryLines[0].write (l);
        dryLines[1].write (r);
        left[i] = dryLines[0].read (latency + 1);
        if (right != nullptr)
            right[i] = dryLines[1].read (latency + 1);
    }
}

void MorphEngine::processChunkHere (float* left, float* right, int n, const HostTransport& transport, int chunkStart)
{
    inputGainSmoother.setTargetValue (juce::Decibels::decibelsToGain (currentSound.input, -1000.0f));
    outputGainSmoother.setTargetValue (juce::Decibels::decibelsToGain (currentSound.output, -1000.0f));
    chunkInputPeak = 0.0f;

    for (int s = 0; s < n; s += maxSubBlock)
    {
        const int k = std::min (maxSubBlock, n - s);
        processSubBlock (left + s, right + s, k, transport, chunkStart + s, s + k >= n);
    }

    const float g = smallestGain;
    // A smallest gain of 0.5 gives about 6 dB of reduction. Gains of 0 or less never reach the
    // logarithm and count as 60 dB, which is also the upper limit.
    const float reduction = g > 0.0f ? -std::max (-60.0f, 20.0f * std::log10 (g)) : 60.0f;
    EngineReadout::raise (readout.limiterReductionDb, reduction);
    EngineReadout::store (readout.matchGainDb, matchEnd > 0.0f ? std::max (-60.0f, 20.0f * std::log10 (matchEnd)) : -60.0f);
    // Starts over for the next chunk; the readout keeps the largest reduction until its reader
    // clears it.
    smallestGain = 1.0f;
    EngineReadout::store (readout.inputPeak, chunkInputPeak);
}

void MorphEngine::processSubBlock (float* left, float* right, int k, const HostTransport& transport, int offset,
                                   bool lastOfChunk)
{
    const float target = computeMorphTarget (transport, offset, k);
    updateMorphMotion (target, k);

    const float w = getOtherWeight();
    updateBlend (w);

    const float mixTarget = juce::jlimit (0.0f, 1.0f, playedSound.mix);
    if (! juce::approximatelyEqual (mixTarget, mixSmoother.getTargetValue()))
        mixSmoother.setTargetValue (mixTarget);

    // The gains first, as the smoother steps (at rest it gives its target every sample); the
    // gained samples and their peaks then go four at a time. A larger of two magnitudes is the
    // same taken in any order, and maxps keeps its second operand where the first is a NaN, as
    // std::max keeps its first.
    std::array<float, maxSubBlock> inputGains;
    if (inputGainSmoother.isSmoothing())
        for (int i = 0; i < k; ++i)
            inputGains[(size_t) i] = inputGainSmoother.getNextValue();
    else
        std::fill_n (inputGains.begin(), k, inputGainSmoother.getTargetValue());
    // Negative zero has only the sign bit set, so the and-not below strips the signs and leaves
    // the magnitudes.
    const __m128 magnitude = _mm_set1_ps (-0.0f);
    __m128 peakL = _mm_set1_ps (peakAccumulators[0]), peakR = _mm_set1_ps (peakAccumulators[1]);
    __m128 peakBoth = _mm_set1_ps (chunkInputPeak);
    for (int i = 0; i < k; i += 4)
    {
        // The last group holds fewer than four samples when k is not a multiple of four.
        const int available = std::min (4, k - i);
        const __m128 g = loadFour (inputGains.data() + i, available);
        const __m128 l = loadFour (left + i, available) * g, r = loadFour (right + i, available) * g;
        storeFour (gainedL.data() + i, l, available);
        storeFour (gainedR.data() + i, r, available);
        const __m128 al = _mm_andnot_ps (magnitude, l), ar = _mm_andnot_ps (magnitude, r);
        peakL = _mm_max_ps (al, peakL);
        peakR = _mm_max_ps (ar, peakR);
        peakBoth = _mm_max_ps (_mm_max_ps (ar, al), peakBoth);
    }
    // Folds the upper pair onto the lower and then the second lane onto the first, which leaves
    // the largest of the four.
    const auto largest = [] (__m128 v) {
        v = _mm_max_ps (v, _mm_movehl_ps (v, v));
        return _mm_cvtss_f32 (_mm_max_ss (v, _mm_shuffle_ps (v, v, 1)));
    };
    peakAccumulators[0] = largest (peakL);
    peakAccumulators[1] = largest (peakR);
    chunkInputPeak = largest (peakBoth);
    if (latency >= k)
    {
        // Every dry sample of the sub-block was written before it, so the lines give the run
        // first and take the sub-block after, as straight pieces.
        readRun (dryLines[0], latency, k, dryL.data());
        readRun (dryLines[1], latency, k, dryR.data());
        dryLines[0].writeRun (gainedL.data(), k);
        dryLines[1].writeRun (gainedR.data(), k);
    }
    else
    {
        for (int i = 0; i < k; ++i)
        {
            dryLines[0].write (gainedL[(size_t) i]);
            dryLines[1].write (gainedR[(size_t) i]);
            // Read after the write, so the wanted sample stands one place further back than in the
            // branch above: latency + 1 instead of latency.
            dryL[(size_t) i] = dryLines[0].read (latency + 1);
            dryR[(size_t) i] = dryLines[1].read (latency + 1);
        }
    }

    // A fresh context drops the flags of the former sub-block, so a hit or a beginning event is
    // seen by the modules for one sub-block only.
    context = ModuleContext {};
    updateEvents (context, transport, offset, k);

    // The jitter goes into a copy. updateBlend leaves blendEdited alone while its inputs stand
    // still, so offsets added there would pile up from one sub-block to the next.
    SoundSettings editedCopy = blendEdited;
    EngineReadout::store (readout.jitterAmount, applyValueJitter (editedCopy, context, k));
    if (lastOfChunk)
        for (size_t i = 0; i < moduleValueRanges.size(); ++i)
            EngineReadout::store (readout.jitteredValues[i], editedCopy.*(moduleValueRanges[i].field));

    SoundSettings otherCopy = blendOther;
    // The other chain takes the jittered values as they are. Running the jitter a second time
    // would advance its envelope and smoothing twice per sub-block.
    for (const auto& row : moduleValueRanges)
        otherCopy.*(row.field) = editedCopy.*(row.field);

    updateModuleTargets (k);

    // Both chains' shares add up to 1 before and after the step, and each chain ramps between its
    // two values within the sub-block.
    const std::array<float, 2> weightsBefore { 1.0f - chainMix, chainMix };
    updateChainMix (k);
    const std::array<float, 2> weightsAfter { 1.0f - chainMix, chainMix };

    // finishPass adds to these, so without a running chain they stay at zero.
    std::fill (wetL.begin(), wetL.begin() + k, 0.0f);
    std::fill (wetR.begin(), wetR.begin() + k, 0.0f);

    const auto settingsOf = [&] (int c) -> const SoundSettings& { return c == editedChainIndex() ? editedCopy : otherCopy; };
    // Both chains running and neither waking (a waking chain takes its sister's weights as they
    // stand after her run): their rotors can run side by side.
    const auto keepsRunning = [&] (int c) {
        return ! chains[(size_t) c].asleep && ! (weightsBefore[(size_t) c] <= 0.0f && weightsAfter[(size_t) c] <= 0.0f);
    };
    if (keepsRunning (0) && keepsRunning (1))
        runChainsSideBySide (gainedL.data(), gainedR.data(), { &settingsOf (0), &settingsOf (1) }, context, k, weightsBefore,
                             weightsAfter);
    else
        for (int c = 0; c < 2; ++c)
        {
            auto& chain = chains[(size_t) c];
            const float ws = weightsBefore[(size_t) c], we = weightsAfter[(size_t) c];
            // A chain with no share at either end of the sub-block falls asleep once, then has its
            // lines zeroed a slice at a time.
            if (ws <= 0.0f && we <= 0.0f)
            {
                if (! chain.asleep)
                    chain.fallAsleep();
                chain.stepClearing();
                continue;
            }
            if (chain.asleep)
                wakeChain (c);
            runChain (c, gainedL.data(), gainedR.data(), settingsOf (c), context, k, ws, we);
            // Modules that fell asleep inside the running chain clear their lines the same way.
            chain.stepClearing();
        }

    const auto& carrying = chains[(size_t) carryingChainIndex()];
    // The mark goes only when the knock-out is over and the weight has arrived exactly. Taking it
    // off earlier would finish a slow return at the fast rate.
    for (int m = 0; m < 8; ++m)
        if (! (accident.knockOutEnds[m] > engineTime) && carrying.module (m).moduleWeight == moduleTargets[(size_t) m])
            knockOutMarks[(size_t) m] = false;

    runOutputStage (left, right, k);
    updateMatch (k);
}

void MorphEngine::runChain (int c, const float* inL, const float* inR, const SoundSettings& settings,
                            const ModuleContext& subContext, int k, float weightStart, float weightEnd)
{
    auto& pass = passes[(size_t) c];
    beginPass (pass, c, inL, inR, settings, k, weightStart, weightEnd);
    runModules (pass, subContext, k, 8);
    finishPass (pass, k);
}

void MorphEngine::runChainsSideBySide (const float* inL, const float* inR, const std::array<const SoundSettings*, 2>& settings,
                                       const ModuleContext& subContext, int k, const std::array<float, 2>& weightsStart,
                                       const std::array<float, 2>& weightsEnd)
{
    // The rotor's preamp is one long chain of dependent steps that leaves most of the processor
    // idle, and the two chains' rotors are independent: each chain runs up to its rotor's preamp,
    // both preamps run as one, and then each chain finishes in turn, chain 0's wet sum first as
    // when they run one after the other. The rotor may stand anywhere in either chain's order.
    // On the way to the preamps, a module both chains come to that runs in pairs runs as one too.
    std::array<std::array<float, 2>, 2> rotorWeights {};
    std::array<int, 2> rotorPlaces {};
    for (int c = 0; c < 2; ++c)
    {
        const auto& order = chains[(size_t) c].order;
        beginPass (passes[(size_t) c], c, inL, inR, *settings[(size_t) c], k, weightsStart[(size_t) c], weightsEnd[(size_t) c]);
        // The place stays valid until the end of the pass, because an order switch waits for
        // finishPass.
        rotorPlaces[(size_t) c] = (int) (std::find (order.begin(), order.end(), (int) rotorModule) - order.begin());
    }
    runModulesSideBySide (subContext, k, rotorPlaces);
    bool bothRotorsAwake = true;
    for (int c = 0; c < 2; ++c)
    {
        // The rotor's weight is stepped here for both chains. The position is then moved past the
        // rotor, so that runModules does not step or process it a second time.
        rotorWeights[(size_t) c] = stepModuleWeight (chains[(size_t) c], rotorModule, k);
        passes[(size_t) c].position = rotorPlaces[(size_t) c] + 1;
        bothRotorsAwake = bothRotorsAwake && ! RotorModule::sleepsThrough (rotorWeights[(size_t) c][0], rotorWeights[(size_t) c][1]);
    }

    const ModuleContext rotorContext = contextFor (rotorModule, subContext);
    // The joint preamp needs both rotors at work. If either one sleeps through the sub-block, both
    // take the ordinary way through processModule.
    if (bothRotorsAwake)
    {
        for (int c = 0; c < 2; ++c)
            chains[(size_t) c].rotor.processToPreamp (passes[(size_t) c].left.data(), passes[(size_t) c].right.data(), k, rotorContext,
                                                      *settings[(size_t) c]);
        RotorModule::runPreamps (chains[0].rotor, chains[1].rotor);
    }
    for (int c = 0; c < 2; ++c)
    {
        auto& pass = passes[(size_t) c];
        auto& chain = chains[(size_t) c];
        const auto [rotorStart, rotorEnd] = rotorWeights[(size_t) c];
        if (bothRotorsAwake)
            chain.rotor.processFromPreamp (pass.left.data(), pass.right.data(), k, rotorStart, rotorEnd);
        else
            chain.processModule (rotorModule, pass.left.data(), pass.right.data(), k, rotorContext, *pass.settings, rotorStart,
                                 rotorEnd);
        runModules (pass, subContext, k, 8);
        finishPass (pass, k);
        chain.stepClearing();
    }
}

void MorphEngine::beginPass (ChainPass& pass, int c, const float* inL, const float* inR, const SoundSettings& settings, int k,
                             float weightStart, float weightEnd)
{
    auto& chain = chains[(size_t) c];
    pass.chainIndex = c;
    pass.settings = &settings;
    // The swap is applied anew to the settings' order in each sub-block, so the old order is
    // wanted again as soon as the swap ends.
    pass.wantedOrder = applyNeighbourSwap (settings.order, accident.swapPosition);
    pass.fade = chain.beginOrderStep (pass.wantedOrder, settings.order, k, sampleRate);
    pass.weightStart = weightStart;
    pass.weightEnd = weightEnd;
    pass.position = 0;

    // The modules work in place, and the other chain needs the same input unchanged.
    copyShortRun (inL, k, pass.left.data());
    copyShortRun (inR, k, pass.right.data());

    pass.fading = pass.fade.start < 1.0f || pass.fade.end < 1.0f;
    if (pass.fading)
    {
        for (int i = 0; i < k; ++i)
        {
            // The input fades by the square root of the curve, and finishPass fades the result by
            // the full curve: halfway through, the input gain is 0.71 and the output shape 0.5.
            // Dividing by k leaves the end value to the next sub-block's first sample.
            const float g = std::sqrt (smoothstep01 (pass.fade.start + (pass.fade.end - pass.fade.start) * (float) i / (float) k));
            pass.left[(size_t) i] *= g;
            pass.right[(size_t) i] *= g;
        }
    }
}

// Moves a module's weight towards its target and gives the shaped start and end for the sub-block.
// The stored weight stays linear, as shaping it would bend the next step. It must run once per
// module and chain in a sub-block, since a second call would double the speed. At 48 kHz, 32
// samples move it by 0.022, or by 0.0013 while the module is marked by a knock-out.
std::array<float, 2> MorphEngine::stepModuleWeight (Chain& chain, int m, int k) noexcept
{
    auto& module = chain.module (m);
    const float oldWeight = module.moduleWeight;
    const float step = (float) k / (float) ((knockOutMarks[(size_t) m] ? 0.5 : 0.03) * sampleRate);
    const float newWeight = oldWeight + juce::jlimit (-step, step, moduleTargets[(size_t) m] - oldWeight);
    module.moduleWeight = newWeight;
    return { smoothstep01 (oldWeight), smoothstep01 (newWeight) };
}

// Each module gets its own copy, in which the shared intensity is scaled by that module's present
// accident level.
ModuleContext MorphEngine::contextFor (int m, const ModuleContext& subContext) const noexcept
{
    ModuleContext moduleContext = subContext;
    moduleContext.accidentIntensity *= accidentLevels[(size_t) m];
    return moduleContext;
}

// Goes on from the position the pass has reached and stops before end, so a chain can be run in
// pieces with other work in between.
void MorphEngine::runModules (ChainPass& pass, const ModuleContext& subContext, int k, int end)
{
    auto& chain = chains[(size_t) pass.chainIndex];
    for (; pass.position < end; ++pass.position)
    {
        const int m = chain.order[(size_t) pass.position];
        const auto [weightStart, weightEnd] = stepModuleWeight (chain, m, k);
        chain.processModule (m, pass.left.data(), pass.right.data(), k, contextFor (m, subContext), *pass.settings, weightStart,
                             weightEnd);
    }
}

// Brings both passes up to their ends, which leave out the rotor. Each chain keeps its own order,
// and the two share work only where the same module comes up next in both. Every round moves at
// least one of them, so the loop ends.
void MorphEngine::runModulesSideBySide (const ModuleContext& subContext, int k, const std::array<int, 2>& ends)
{
    auto& a = passes[0];
    auto& b = passes[1];
    auto& chainA = chains[(size_t) a.chainIndex];
    auto& chainB = chains[(size_t) b.chainIndex];
    while (a.position < ends[0] || b.position < ends[1])
    {
        const int nextA = a.position < ends[0] ? chainA.order[(size_t) a.position] : -1;
        const int nextB = b.position < ends[1] ? chainB.order[(size_t) b.position] : -1;
        // At most one of the two can be -1 here, so equal numbers mean a real module.
        if (nextA == nextB && Chain::runsInPairs (nextA))
        {
            const auto [startA, endA] = stepModuleWeight (chainA, nextA, k);
            const auto [startB, endB] = stepModuleWeight (chainB, nextB, k);
            Chain::processModulePair (nextA, chainA, { a.left.data(), a.right.data(), *a.settings, startA, endA }, chainB,
                                      { b.left.data(), b.right.data(), *b.settings, startB, endB }, k, contextFor (nextA, subContext));
            ++a.position;
            ++b.position;
            continue;
        }
        // Chain a goes on alone while b's next module still lies ahead of it, so that the two can
        // meet there; otherwise b does.
        const auto aheadOfA = chainA.order.begin() + a.position;
        // With tape, filter in a and filter, tape in b, a runs its tape alone, both run the filter
        // together and b then runs its tape alone.
        const bool aGoes = nextA >= 0 && (nextB < 0 || std::find (aheadOfA, chainA.order.begin() + ends[0], nextB) != chainA.order.begin() + ends[0]);
        auto& pass = aGoes ? a : b;
        runModules (pass, subContext, k, pass.position + 1);
    }
}

void MorphEngine::finishPass (ChainPass& pass, int k)
{
    auto& chain = chains[(size_t) pass.chainIndex];
    // The order changes only now, when the modules have all run and the fade stands at 0, so the
    // new order begins with a whole sub-block.
    chain.finishOrderStep (pass.fade, pass.wantedOrder, pass.settings->order, latency);

    const auto& fade = pass.fade;
    for (int i = 0; i < k; ++i)
    {
        const float t = (float) i / (float) k;
        const float shape = pass.fading ? smoothstep01 (fade.start + (fade.end - fade.start) * t) : 1.0f;
        const float weight = (pass.weightStart + (pass.weightEnd - pass.weightStart) * t) * shape;
        // Adds the difference from the dry signal, which is delayed by the same latency. A chain
        // that fades out for an order change thus takes its effect away, rather than the sound
        // itself.
        wetL[(size_t) i] += (pass.left[(size_t) i] - dryL[(size_t) i]) * weight;
        wetR[(size_t) i] += (pass.right[(size_t) i] - dryR[(size_t) i]) * weight;
    }
}

void MorphEngine::publishReadout()
{
    // The display follows the chain that carries the sound; the weights and order of the other one
    // are not shown.
    const auto& carrying = chains[(size_t) carryingChainIndex()];
    for (int m = 0; m < 8; ++m)
    {
        EngineReadout::store (readout.moduleWeights[(size_t) m], carrying.module (m).moduleWeight);
        float display = carrying.module (m).displayValue;
        if (m == squashModule)
            display = juce::jlimit (0.0f, 1.0f, display / 18.0f);
        EngineReadout::store (readout.moduleDisplay[(size_t) m], display);
        // Solo overrides the knock-outs in updateModuleTargets, so none are shown while a module
        // is soloed.
        EngineReadout::store (readout.knockedOut[(size_t) m], currentSound.solo < 0 && accident.knockOutEnds[m] > engineTime);
    }

    EngineReadout::store (readout.accidentIntensity, accidentIntensity);
    EngineReadout::store (readout.kaputt, playedSound.kaputt);
    EngineReadout::store (readout.mix, playedSound.mix);
    EngineReadout::store (readout.morph, morphPosition);
    // chainMix is chain B's share, so it is turned round when B is the edited sound.
    EngineReadout::store (readout.otherShare, editedIsB ? 1.0f - chainMix : chainMix);
    EngineReadout::store (readout.beatPosition, beatPosition);
    EngineReadout::store (readout.bpm, tempo);
    EngineReadout::store (readout.beatsPerBar, beatsPerBar);
    EngineReadout::store (readout.orderIndex, carrying.currentOrderIndex);
    EngineReadout::store (readout.shake, shake);
    EngineReadout::store (readout.accidentModule, accident.accidentModule);
    EngineReadout::store (readout.tapeAccidentKind, accident.tapeAccidentKind);
    EngineReadout::store (readout.scheduledAccident, scheduledAccident);
    EngineReadout::store (readout.swapPosition, accident.swapPosition);

    for (size_t i = 0; i < peakAccumulators.size(); ++i)
    {
        // The published peak stays at its largest until the reader clears it, while the
        // accumulators start from zero for the next buffer.
        EngineReadout::raise (readout.peaks[i], peakAccumulators[i]);
        peakAccumulators[i] = 0.0f;
    }
}

} // namespace krvn::dsp
