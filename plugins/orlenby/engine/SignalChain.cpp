/*
 * Runs a block in place through tone, drive and compressor, then blends in a chorus and a doubler
 * and adds an echo and a reverb. A mono mix taken after the compressor feeds the chorus voices,
 * takes the same chorus blend as the output, and then feeds the doubler, the echo and the reverb.
 * Parameter changes set only targets, which the stages and the ramps approach while audio runs.
 * prepare must come before processing, since it sizes the stages and the ramps for the rate. The
 * same processing may run in a second, wide-instruction build of this code.
 */
#include "plugins/orlenby/engine/SignalChain.h"
#include "shared/platform/WideInstructions.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

namespace
{
constexpr float quarterPi = 0.78539816339744830962f;
constexpr float sqrt2 = 1.41421356237309504880f;
// Holds maxBlockSize zeros; processHere clamps its sample count to that, so reads through it stay
// in range.
constexpr float silence[SignalChain::maxBlockSize] = {};
} // namespace

SignalChain::SignalChain()
{
    chorusLeft.startPhase = 0.0f;
    chorusLeft.seed = 0x9E3779B9u;
    chorusRight.startPhase = 0.25f;
    chorusRight.seed = 0x85EBCA6Bu;
    doubleAmount.rest (0.0f);
    echoMix.rest (1.0f);
    spaceMix.rest (1.0f);
}

DeckSettings SignalChain::doublerSettings (double rate)
{
    DeckSettings s;
    // 23000 / rate is 23 samples in milliseconds, so the delay is 24 ms less 23 samples: about
    // 23.52 ms at 48 kHz.
    s.delayMs = (float) (24.0 - 23000.0 / rate);
    s.rateHz = 0.85f;
    s.depthMs = 1.593f;
    s.wow = 0.25f;
    s.flutter = 0.175f;
    s.drive = 0.2f;
    s.lowCutHz = 20.0f;
    s.highCutHz = 15000.0f;
    s.levelDb = 0.0f;
    s.pan = 0.0f;
    s.invert = false;
    s.mute = false;
    s.spread = 0.0f;
    s.shape = 0;
    return s;
}

void SignalChain::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;

    tone.prepare (sampleRate);
    drive.prepare (sampleRate);
    compressor.prepare (sampleRate);

    chorusRight.startPhase = 0.25f;
    chorusRight.seed = 0x85EBCA6Bu;
    chorusLeft.startPhase = 0.0f;
    chorusLeft.seed = 0x9E3779B9u;
    chorusLeft.prepare (sampleRate);
    chorusRight.prepare (sampleRate);

    doubler.settings = doublerSettings (sampleRate);
    doubler.updateCutFilters();
    doubler.prepare (sampleRate, 8194);

    slapEcho.prepare (sampleRate);
    space.prepare (sampleRate);

    // The lengths must be set before setParameters below, because setTarget divides the distance
    // by the length when it works out the step.
    for (LinearRamp* ramp : { &doubleAmount, &echoMix, &spaceMix })
        ramp->setLengthForRate (sampleRate);
    doubleAmount.rest (0.0f);
    echoMix.rest (1.0f);
    spaceMix.rest (1.0f);
    // Amounts are clamped to 0..1, so -1 matches none of them and the next takeDoubleGains has to
    // work out its gains.
    cachedDouble = -1.0f;

    // Applies the stored parameters again after the ramps were put to rest, so a doubler amount
    // above zero fades in from silence and mixes below 1 glide down from full.
    setParameters (params);
}

// Clears the stages only: the parameters, the three ramps held here and the cached doubler gains
// stay as they are.
void SignalChain::reset()
{
    tone.reset();
    drive.reset();
    compressor.clearState();
    chorusLeft.reset();
    chorusRight.reset();
    doubler.reset();
    slapEcho.reset();
    space.reset();
}

// Keeps the values as given and clamps only what goes to the stages: tone runs from -1 to 1, the
// rest from 0 to 1. Sending the same set again does not restart the ramps held here.
void SignalChain::setParameters (const ChainParameters& p)
{
    params = p;
    auto unit = [] (float v) { return std::clamp (v, 0.0f, 1.0f); };

    tone.amount.setTarget (std::clamp (p.tone, -1.0f, 1.0f));
    drive.amount.setTarget (unit (p.drive));
    compressor.amount.setTarget (unit (p.comp));

    // Each voice smooths the chorus amount itself.
    chorusLeft.targetAmount = chorusRight.targetAmount = unit (p.chorus);

    doubleAmount.setTarget (unit (p.doubleAmount));
    slapEcho.amount.setTarget (unit (p.slap));
    space.amount.setTarget (unit (p.space));
    compressor.mix.setTarget (unit (p.compMix));
    echoMix.setTarget (unit (p.echoMix));
    spaceMix.setTarget (unit (p.spaceMix));
}

void SignalChain::takeDoubleGains (float v)
{
    if (v == cachedDouble)
        return;

    // Constant power: the dry signal gathers on the left, the double on the right.
    cachedDouble = v;
    // Both angles start at 45 degrees. At v = 0 the dry gains are 1 and 1 and the wet ones 0; at v
    // = 0.5 dry is about 1.31 and 0.54, wet 0.27 and 0.65; at v = 1 dry is 1.41 and 0, wet 0 and
    // 1.41. The squared dry gains add up to 2 throughout.
    const float a = (v + 1.0f) * quarterPi;
    const float b = (1.0f - v) * quarterPi;
    doubleWetLeft = std::cos (a) * sqrt2 * v;
    doubleWetRight = std::sin (a) * sqrt2 * v;
    doubleDryLeft = std::cos (b) * sqrt2;
    doubleDryRight = std::sin (b) * sqrt2;
}

#if defined(TOLVANE_WIDE_COPY)
// The way into the wide copy, whose symbols the build renames apart from the portable ones.
extern "C" void orlenbyWideProcess (SignalChain& chain, float* const* channels, int numChannels, int numSamples)
{
    chain.processHere (channels, numChannels, numSamples);
}
#elif defined(TOLVANE_WIDE_TWIN)
extern "C" void orlenby_engine_wide_orlenbyWideProcess (SignalChain& chain, float* const* channels, int numChannels, int numSamples);
#endif

bool SignalChain::wideCopyAvailable()
{
    return tolvane::platform::wideCopyRuns (TOLVANE_WIDE_TWIN_LINKED);
}

void SignalChain::process (float* const* channels, int numChannels, int numSamples)
{
#if defined(TOLVANE_WIDE_TWIN)
    // The wide entry calls processHere directly, not process, so the choice is made once per
    // block.
    if (wideInstructions)
        return orlenby_engine_wide_orlenbyWideProcess (*this, channels, numChannels, numSamples);
#endif
    processHere (channels, numChannels, numSamples);
}

void SignalChain::processHere (float* const* channels, int numChannels, int numSamples)
{
    // Samples past maxBlockSize are left untouched, so a caller with longer blocks has to split
    // them. Channels beyond the second are ignored.
    const int n = std::clamp (numSamples, 0, maxBlockSize);
    if (n == 0 || numChannels < 1)
        return;

    const bool stereo = numChannels > 1;
    const int channelCount = stereo ? 2 : 1;
    float* left = channels[0];
    float* right = stereo ? channels[1] : nullptr;

    tone.process (channels, channelCount, n);
    drive.process (channels, channelCount, n);
    compressor.process (channels, channelCount, n);

    if (stereo)
        for (int i = 0; i < n; ++i)
            monoBuffer[i] = (left[i] + right[i]) * 0.5f;
    else
        std::copy (left, left + n, monoBuffer);

    // Both voices hear the same mono signal: its saturation is worked out once for the two.
    ChorusVoice::shapeInput (monoBuffer, chorusShaped, n);
    // Runs even when the chorus is not heard, so the voices keep following the input and their
    // amounts keep moving.
    ChorusVoice::processShapedPair (chorusLeft, chorusRight, chorusShaped, chorusLeftBuffer, chorusRightBuffer,
                                    chorusAmountBuffer, n);

    // The targets catch a chorus about to fade in, the current amounts one still fading out after
    // its target reached zero.
    const bool chorusHeard = chorusLeft.targetAmount > 0.0f || chorusRight.targetAmount > 0.0f
                             || chorusLeft.amount >= 0.0001f || chorusRight.amount >= 0.0001f;
    if (chorusHeard)
    {
        // At most half wet, normalised so the blend keeps its power. A settled amount, the same
        // through the call, takes its root and division once.
        const auto normFor = [] (float K) { return 1.0f / std::sqrt (0.4356f * K * K + (1.0f - K) * (1.0f - K)); };
        const auto blend = [&] (auto&& amountAt) {
            for (int i = 0; i < n; ++i)
            {
                const auto [K, N] = amountAt (i);
                const float L = chorusLeftBuffer[i];
                const float R = chorusRightBuffer[i];
                const float both = (L + R) * 0.5f;

                if (stereo)
                {
                    left[i] = (left[i] + (L - left[i]) * K) * N;
                    right[i] = (right[i] + (R - right[i]) * K) * N;
                }
                else
                {
                    left[i] = (left[i] + (both - left[i]) * K) * N;
                }
                // The mono mix gets the average of both voices, so the later effects hear the
                // chorus too.
                monoBuffer[i] = (monoBuffer[i] + (both - monoBuffer[i]) * K) * N;
            }
        };
        // Compared bit for bit, as lanes: the same bits give the same root and division.
        std::uint32_t moved = 0;
        // Gathers differing bits without leaving early, which keeps the loop free of branches.
        // With one sample it does not run and the amount counts as settled.
        for (int i = 1; i < n; ++i)
            moved |= std::bit_cast<std::uint32_t> (chorusAmountBuffer[i]) ^ std::bit_cast<std::uint32_t> (chorusAmountBuffer[0]);
        if (moved == 0)
        {
            const float K = chorusAmountBuffer[0] * 0.5f, N = normFor (K);
            blend ([K, N] (int) { return std::pair { K, N }; });
        }
        else
            blend ([&] (int i) {
                const float K = chorusAmountBuffer[i] * 0.5f;
                return std::pair { K, normFor (K) };
            });
    }

    std::fill (doublerBuffer, doublerBuffer + n, 0.0f);
    doubler.process (monoBuffer, nullptr, doublerBuffer, nullptr, n); // the machine's mono path

    // Taken once before the ramp steps, and used again for the reverb send: a fade that ends
    // inside this block still sends its scaled samples there.
    const bool doublerActive = doubleAmount.isActive (0.0f);
    if (doublerActive && doubleAmount.remaining <= 0)
    {
        // A settled amount: one set of gains for the call, kept in locals (the channels' floats
        // could alias the members), so the blend runs as lanes.
        const float v = doubleAmount.value;
        if (stereo)
        {
            takeDoubleGains (v);
            const float wetLeft = doubleWetLeft, wetRight = doubleWetRight;
            const float dryLeft = doubleDryLeft, dryRight = doubleDryRight;
            for (int i = 0; i < n; ++i)
            {
                const float D = doublerBuffer[i];
                left[i] = wetLeft * D + dryLeft * left[i];
                right[i] = wetRight * D + dryRight * right[i];
                // The reverb send takes the amount alone, without the left and right gains.
                doublerBuffer[i] = v * D;
            }
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                const float D = doublerBuffer[i];
                // With one channel there is nothing to pan, so the dry signal keeps its level and
                // the double is added on top.
                left[i] += v * D;
                doublerBuffer[i] = v * D;
            }
        }
    }
    else if (doublerActive)
    {
        for (int i = 0; i < n; ++i)
        {
            doubleAmount.stepSample();
            const float v = doubleAmount.value;
            const float D = doublerBuffer[i];

            if (stereo)
            {
                // While the amount moves, the gains are worked out anew for each new value; the
                // cache spares repeats.
                takeDoubleGains (v);
                left[i] = doubleWetLeft * D + doubleDryLeft * left[i];
                right[i] = doubleWetRight * D + doubleDryRight * right[i];
            }
            else
            {
                left[i] += v * D;
            }
            doublerBuffer[i] = v * D;
        }
    }

    slapEcho.process (monoBuffer, echoBuffer, n);
    // Scaled before the reverb input is summed, so turning the echo mix down also lowers the
    // echo's share of the reverb.
    echoMix.applyGain (echoBuffer, nullptr, n);

    for (int i = 0; i < n; ++i)
        reverbInput[i] = monoBuffer[i] + echoBuffer[i];
    // When the doubler is inactive its buffer still holds unscaled output, which must not reach
    // the reverb.
    if (doublerActive)
        for (int i = 0; i < n; ++i)
            reverbInput[i] += 0.5f * doublerBuffer[i];

    space.process (reverbInput, reverbLeft, reverbRight, n);
    // Also true for a mix resting below 1: stepSample then does nothing and the gain stays
    // constant.
    if (spaceMix.isActive (1.0f))
    {
        for (int i = 0; i < n; ++i)
        {
            spaceMix.stepSample();
            reverbLeft[i] *= spaceMix.value;
            reverbRight[i] *= spaceMix.value;
        }
    }

    const bool echoActive = slapEcho.amount.isActive (0.0f);
    const bool spaceActive = space.amount.isActive (0.0f);
    if (! echoActive && ! spaceActive)
        return;

    // A send not added reads as silence, so the loops take no decision per sample.
    const float* echo = echoActive ? echoBuffer : silence;
    const float* spaceLeft = spaceActive ? reverbLeft : silence;
    const float* spaceRight = spaceActive ? reverbRight : silence;
    if (stereo)
    {
        for (int i = 0; i < n; ++i)
        {
            left[i] += echo[i] + spaceLeft[i];
            right[i] += echo[i] + spaceRight[i];
        }
    }
    else
    {
        // The reverb's two sides are averaged into the one channel, while the echo, the same for
        // both sides, goes in at full level.
        for (int i = 0; i < n; ++i)
            left[i] += echo[i] + (spaceLeft[i] + spaceRight[i]) * 0.5f;
    }
}
