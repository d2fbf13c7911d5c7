#pragma once

#include "plugins/korvalen/engine/morph/AccidentDraws.h"
#include "plugins/korvalen/engine/morph/Chain.h"
#include "plugins/korvalen/engine/dsp/DelayLine.h"
#include "plugins/korvalen/engine/morph/EngineReadout.h"
#include "plugins/korvalen/engine/morph/HostTransport.h"
#include "plugins/korvalen/engine/dsp/Memo.h"
#include "plugins/korvalen/engine/dsp/ModuleContext.h"
#include "plugins/korvalen/engine/morph/ScopeBuffers.h"
#include "plugins/korvalen/engine/morph/SoundBlend.h"
#include "plugins/korvalen/engine/SoundSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <vector>

namespace krvn::dsp
{

// The real-time heart: chain A plays sound A and chain B sound B, the morph blends their settings
// and cross-fades the chains, events shake them, and the output stage finishes the signal.
// Everything runs on the audio thread except setOtherSound and the control stores.
class MorphEngine
{
public:
    MorphEngine();

    void prepare (double sampleRate, int maxBlock);
    void reset();
    void process (juce::AudioBuffer<float>& buffer, int totalInputChannels, int totalOutputChannels,
                  const HostTransport& transport);
    void processBypassed (juce::AudioBuffer<float>& buffer, int totalInputChannels);

    // Message thread: waits for the lock (spins, then yields) and marks the sound as pending.
    void setOtherSound (const SoundSettings& sound, int editedSlot, bool hasOther);
    // Audio thread: tries the lock once; a busy lock leaves the hand-over for a later block.
    void takeOtherSound();

    // One chunk of process's work (at most the prepared block size), in whichever copy of the
    // engine runs it (see wideInstructions).
    void processChunkHere (float* left, float* right, int n, const HostTransport& transport, int chunkStart);

    // Whether the engine's copy built for x86-64-v3 is linked in and this processor runs it.
    static bool wideCopyAvailable();

    // Whether process hands its chunks to that copy: on where it is available. Both copies give
    // the same samples to the bit, so switching changes only the speed.
    bool wideInstructions = wideCopyAvailable();

    int getLatencySamples() const noexcept { return latency; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getPreparedBlockSize() const noexcept { return preparedBlockSize; }
    int getDryLineSize() const noexcept { return dryLines[0].getSize(); }

    // Control members. The processor stores these from the message or the host's thread and the
    // audio thread reads them once per sub-block (and stores autoHoldEnd/autoFreeRun itself), so
    // they are atomics; relaxed order is enough, as each is a single value whose last store wins.
    std::atomic<bool> hold { false };
    std::atomic<int> autoHoldEnd { -1 };
    std::atomic<bool> autoFreeRun { false };
    std::atomic<double> autoOrigin { 0.0 };
    std::atomic<int> seed { 1 };
    SoundSettings currentSound;

    EngineReadout readout;
    ScopeBuffers scope;

    // The steps of a sub-block, public so that they can be exercised one at a time.
    float computeMorphTarget (const HostTransport& transport, int sampleOffset, int k);
    void updateMorphMotion (float target, int k);
    void updateBlend (float otherWeight);
    float getOtherWeight() const noexcept;
    void updateEvents (ModuleContext& context, const HostTransport& transport, int sampleOffset, int k);
    void triggerKick (ModuleContext& context, bool repeated);
    float applyValueJitter (SoundSettings& settings, const ModuleContext& context, int k);
    void updateModuleTargets (int k);
    void updateChainMix (int k);
    void wakeChain (int chainIndex);
    int editedChainIndex() const noexcept { return editedIsB ? 1 : 0; }
    int carryingChainIndex() const noexcept { return chainMix >= 0.5f ? 1 : 0; }
    float chainMixTarget (float otherWeight) const noexcept;
    // A chain's run through a sub-block of k (at most maxSubBlock) samples, its share of the
    // signal added to the wet sums.
    static constexpr int maxSubBlock = 32;
    void runChain (int chainIndex, const float* inL, const float* inR, const SoundSettings& settings,
                   const ModuleContext& subContext, int k, float weightStart, float weightEnd);
    // Both chains' runs with their rotors' preamps, and the modules that run in pairs where both
    // chains meet them before their rotors, side by side: the samples and states of
    // runChain and the clearing step on chain 0, then the same on chain 1. Both chains must be
    // awake and running.
    void runChainsSideBySide (const float* inL, const float* inR, const std::array<const SoundSettings*, 2>& settings,
                              const ModuleContext& subContext, int k, const std::array<float, 2>& weightsStart,
                              const std::array<float, 2>& weightsEnd);
    std::array<float, maxSubBlock> wetL {}, wetR {};

    // Configuration.
    double sampleRate = 48000.0;
    int preparedBlockSize = 512;
    int latency = 0;

    // Other sound and its hand-over copy.
    SoundSettings otherSound;
    bool editedIsB = false;
    bool hasOther = false;
    SoundSettings pendingOther;
    bool pendingEditedIsB = false;
    bool pendingHasOther = false;
    std::atomic<bool> pendingFlag { false };
    juce::SpinLock pendingLock;

    // Blend state.
    SoundSettings blendEdited;
    SoundSettings blendOther;
    SoundSettings playedSound;
    std::array<float, 8> moduleWeightTargets {};
    bool chainsDiffer = false;
    BlendInputs blendInputs; // what the blend state above was worked from
    float chainMix = 0.0f;

    // Morph motion.
    float morphPosition = 0.0f;
    int morphMode = 0;
    int previousMode = 0;
    int previousHoldEnd = -1;
    double autoBeats = 0.0;
    double autoSeconds = 0.0;
    float glideStart = 0.0f;
    float glideProgress = 1.0f;
    bool resetPending = true;

    // Event state.
    double beatPosition = 0.0;
    double songSeconds = 0.0;
    float tempo = 120.0f;
    float beatsPerBar = 4.0f;
    double engineTime = 0.0;
    float shake = 0.0f;
    bool previousKick = false;
    float kickTimer = 0.0f;
    float nextRepeat = 0.0f;
    float accidentEnvelope = 0.0f;
    float envelopeTarget = 0.0f;
    float accidentIntensity = 0.0f;
    float timeSinceAccident = 1.0e9f;
    bool scheduledAccident = false;
    int eventNumber = 0;
    std::int64_t lastScheduledIndex = -1;
    AccidentState accident; // kind, depth, lead module, level targets, knock-outs, swap
    std::array<float, 8> accidentLevels {};
    std::array<bool, 8> knockOutMarks {};
    std::array<float, 8> moduleTargets {}; // this sub-block's weight target per module, both chains
    float jitterEnvelope = 0.0f;
    bool jitterAttack = false;
    std::array<float, 13> jitterOffsets {};
    int jitterKey = 0;
    ModuleContext context;

    // Output stage.
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> mixSmoother, outputGainSmoother, inputGainSmoother;
    float fastInputPower = 0.0f, slowInputPower = 0.0f, slowOutputPower = 0.0f;
    float matchEnd = 1.0f, matchStart = 1.0f;
    float monoAmount = 0.0f;
    float limiterEnvelope = 0.0f, limiterFastGain = 1.0f, smallestGain = 1.0f;
    std::array<float, 4> peakAccumulators {};

    // The output stage's time constants at the running rate.
    struct OutputCoefficients
    {
        float fastPower, slowPower, attack, release, recovery, monoStep;
    };
    Memo<OutputCoefficients> outputCoefficients;
    Memo<float> matchCoefficient, levelCoefficient; // by sub-block length; forgotten when prepared

    // Signal.
    std::array<Chain, 2> chains;
    std::array<DelayLine, 2> dryLines;
    std::vector<float> scratch;

private:
    // One chain's run through a sub-block, taken in steps so that two chains' runs can stand side
    // by side: each keeps its own signal and place in the chain's order.
    struct ChainPass
    {
        int chainIndex = 0;
        const SoundSettings* settings = nullptr;
        int wantedOrder = 0;
        Chain::FadeStep fade;
        bool fading = false;
        float weightStart = 0.0f, weightEnd = 0.0f;
        int position = 0; // the next place in the chain's order to run
        std::array<float, maxSubBlock> left {}, right {};
    };

    void processSubBlock (float* left, float* right, int k, const HostTransport& transport, int offset, bool lastOfChunk);
    void beginPass (ChainPass& pass, int chainIndex, const float* inL, const float* inR, const SoundSettings& settings, int k,
                    float weightStart, float weightEnd);
    // The modules from the pass's place in the order up to, not including, place `end`.
    void runModules (ChainPass& pass, const ModuleContext& subContext, int k, int end);
    // runModules of both passes, up to their own ends: where both chains come to the same
    // module and it runs in pairs, the two run side by side.
    void runModulesSideBySide (const ModuleContext& subContext, int k, const std::array<int, 2>& ends);
    // Moves module m's weight on by one sub-block: its smoothed weights at the sub-block's ends.
    std::array<float, 2> stepModuleWeight (Chain& chain, int m, int k) noexcept;
    ModuleContext contextFor (int m, const ModuleContext& subContext) const noexcept;
    void finishPass (ChainPass& pass, int k);
    void runOutputStage (float* left, float* right, int k);
    void updateMatch (int k);
    void resetEvents();
    void publishReadout();

    // Per-sub-block working buffers (32 samples), kept in the object so the stack stays small.
    std::array<float, maxSubBlock> dryL {}, dryR {}, gainedL {}, gainedR {};
    std::array<ChainPass, 2> passes;
    float chunkInputPeak = 0.0f;
};

// smoothstep x^2 (3 - 2x) of x clamped to 0..1.
inline float smoothstep01 (float x) noexcept
{
    x = juce::jlimit (0.0f, 1.0f, x);
    return x * x * (3.0f - 2.0f * x);
}

} // namespace krvn::dsp
