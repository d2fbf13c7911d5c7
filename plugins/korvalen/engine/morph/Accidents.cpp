/*
 * Advances the engine's events by one sub-block: it follows the host's position or a clock of its
 * own, turns a pressed and held kick into hits, looks up the scheduled accident for the present
 * song time and drifts the module values. updateEvents has to run before applyValueJitter, which
 * reads the hit flags, event number, seed and seconds from the context filled there. Kicks and
 * scheduled accidents write the same accident state, so whichever rolls later replaces the other's
 * levels.
 */
#include "plugins/korvalen/engine/morph/MorphEngine.h"

#include "plugins/korvalen/engine/dsp/Random.h"
#include "plugins/korvalen/engine/morph/SoundBlend.h"

#include <cmath>

namespace krvn::dsp
{

void MorphEngine::resetEvents()
{
    previousKick = currentSound.kick;
    beatPosition = 0.0;
    songSeconds = 0.0;
    accidentEnvelope = envelopeTarget = accidentIntensity = 0.0f;
    jitterEnvelope = 0.0f;
    jitterAttack = false;
    jitterOffsets.fill (0.0f);
    eventNumber = 0;
    accident.accidentModule = -1;
    scheduledAccident = false;
    accidentLevels.fill (1.0f);
    std::fill (std::begin (accident.accidentLevelTargets), std::end (accident.accidentLevelTargets), 1.0f);
    lastScheduledIndex = -1;
    kickTimer = nextRepeat = 0.0f;
    shake = 0.0f;
    timeSinceAccident = 1.0e9f;
    accident.tapeAccidentKind = 0;
    accident.accidentDepth = 1.0f;
    engineTime = 0.0;
    std::fill (std::begin (accident.knockOutEnds), std::end (accident.knockOutEnds), 0.0);
    accident.swapEnd = 0.0;
    accident.swapPosition = -1;
}

void MorphEngine::updateEvents (ModuleContext& ctx, const HostTransport& transport, int sampleOffset, int k)
{
    const double dt = k / sampleRate;
    const int currentSeed = seed.load (std::memory_order_relaxed);

    tempo = transport.bpm > 1.0 ? (float) transport.bpm : 120.0f;
    // Counted in quarter notes whatever the signature's unit: 6/8 gives 6 * 4 / 8 = 3 beats.
    beatsPerBar = std::max (1, transport.timeSigNumerator) * 4.0f / std::max (1, transport.timeSigDenominator);
    ctx.tempo = tempo;
    ctx.beatsPerBar = beatsPerBar;

    const bool hostPlaying = transport.ppqValid && transport.isPlaying;
    if (hostPlaying)
    {
        // The host's position is that of the block's start, so the sub-block's offset is added: at
        // 120 bpm and 48 kHz, 480 samples make 0.02 beats.
        beatPosition = tempo / 60.0 * sampleOffset / sampleRate + transport.ppqPosition;
        songSeconds = beatPosition * 60.0 / tempo;
    }

    const float kaputt = juce::jlimit (0.0f, 1.0f, playedSound.kaputt);
    ctx.beatPosition = beatPosition;
    ctx.seconds = songSeconds;
    ctx.kaputt = kaputt;
    ctx.seed = currentSeed;

    engineTime += dt;
    timeSinceAccident = (float) std::min (1.0e9, timeSinceAccident + dt);

    // The linear part brings the level down to zero in finite time, which the exponential alone
    // would not do.
    shake = shake * (float) std::exp (-dt / 5.0) - 0.02f * (float) dt;
    if (shake < 0.003f)
        shake = 0.0f;

    const bool kick = playedSound.kick;
    if (kick && ! previousKick)
    {
        kickTimer = 0.0f;
        nextRepeat = 30.0f / tempo; // an eighth note
        triggerKick (ctx, false);
    }
    else if (kick)
    {
        kickTimer += (float) dt;
        if (kickTimer >= nextRepeat)
        {
            // Adding to the due time instead of restarting the timer keeps the overshoot of one
            // sub-block from delaying every later repeat.
            nextRepeat += 30.0f / tempo;
            triggerKick (ctx, true);
        }
    }
    previousKick = kick;

    if (accident.swapPosition >= 0 && engineTime >= accident.swapEnd)
        accident.swapPosition = -1;

    const float rate = playedSound.accidents == 2 ? 0.15f : (playedSound.accidents == 1 ? 0.05f : 0.0f);
    // The exponent of 1.5 keeps low settings sparse: kaputt 0.25 gives 0.125, times 0.15 makes
    // 0.01875.
    const float probability = std::sqrt (kaputt) * kaputt * rate;
    const auto event = findAccident (songSeconds, probability, 0.5f, 1.8f, (std::uint32_t) currentSeed ^ 0xACC1u);

    // The same event is found in each sub-block it lives through; comparing its index makes it
    // roll only once.
    if (event.strength > 0.0f && event.index != lastScheduledIndex)
    {
        lastScheduledIndex = event.index;
        ctx.eventBegan = 1;
        ctx.eventNumber = (int) event.index;
        timeSinceAccident = 0.0f;
        // With the kick's envelope all but gone the levels may jump to the new targets. Otherwise
        // updateModuleTargets glides them there, so that the kick's tail has no step.
        const bool idle = accidentEnvelope < 0.01f;
        rollAccident (accident, ctx.eventNumber, currentSeed, shake);
        if (idle)
            for (int m = 0; m < 8; ++m)
                accidentLevels[(size_t) m] = accident.accidentLevelTargets[m];
        scheduledAccident = true;
    }
    else if (! ctx.eventBegan || (ctx.repeatedKickHit && ! ctx.firstKickHit))
    {
        ctx.eventNumber = event.strength > 0.0f ? (int) event.index : eventNumber;
    }

    accidentEnvelope += (envelopeTarget - accidentEnvelope) * (1.0f - (float) std::exp (-k / (0.004 * sampleRate)));
    accidentIntensity = std::max (event.strength, accidentEnvelope);
    ctx.accidentIntensity = accidentIntensity;

    ctx.shakeLevel = shake;
    ctx.accidentTime = timeSinceAccident;
    ctx.tapeAccidentKind = accident.tapeAccidentKind;
    ctx.accidentDepth = accident.accidentDepth;

    // Decays after the envelope has used it, so a hit's full target acts for its first sub-block.
    envelopeTarget *= (float) std::exp (-k / (0.8 * sampleRate));

    // Without a playing host the song goes on by itself. It advances only now, so the context
    // holds the time of the sub-block's start.
    if (! hostPlaying)
    {
        songSeconds += dt;
        beatPosition += tempo / 60.0 * dt;
    }
}

void MorphEngine::triggerKick (ModuleContext& ctx, bool repeated)
{
    const int currentSeed = seed.load (std::memory_order_relaxed);
    shake = std::min (1.0f, shake + (repeated ? 0.05f : 0.22f));
    // Taking the larger value keeps a repeat from cutting the first hit's tail: a target still at
    // 0.9 stays there, one at 0.3 rises to 0.6.
    envelopeTarget = std::max (repeated ? 0.6f : 1.0f, envelopeTarget);

    // The key is the quarter of a beat the hit falls in, so beat 2.6 gives 10 before the xor. The
    // cast goes through a signed integer because converting a negative double straight to unsigned
    // is undefined.
    const int g = (int) ((std::uint32_t) (std::int64_t) std::floor (beatPosition * 4.0) ^ 0x4B1C0000u);
    ctx.eventBegan = 1;

    if (repeated)
    {
        ctx.repeatedKickHit = 1;
        // A repeat keeps the first hit's number, while the knock-outs below are rolled with the
        // new key.
        ctx.eventNumber = eventNumber;
    }
    else
    {
        ctx.firstKickHit = 1;
        eventNumber = g;
        ctx.eventNumber = g;
        timeSinceAccident = 0.0f;
        scheduledAccident = false;
        const bool idle = accidentEnvelope < 0.01f;
        rollKickAccident (accident, g, currentSeed, shake);
        if (idle)
            for (int m = 0; m < 8; ++m)
                accidentLevels[(size_t) m] = accident.accidentLevelTargets[m];
    }

    rollKickEvents (accident, g, repeated, currentSeed, shake, engineTime);
}

float MorphEngine::applyValueJitter (SoundSettings& settings, const ModuleContext& ctx, int k)
{
    if (ctx.firstKickHit)
        jitterKey = ctx.eventNumber;
    if (ctx.firstKickHit || ctx.repeatedKickHit)
        jitterAttack = true;

    const double blockSeconds = k / sampleRate;
    if (jitterAttack)
    {
        jitterEnvelope += (1.0f - jitterEnvelope) * (float) (1.0 - std::exp (-blockSeconds / 0.12));
        // The rise never quite reaches 1, so 0.97 ends the attack, about 0.42 s after a start from
        // zero.
        if (jitterEnvelope >= 0.97f)
            jitterAttack = false;
    }
    else
    {
        // Shake stretches the decay, from 1.6 s at level 0 to 4 s at level 1.
        jitterEnvelope *= (float) std::exp (-blockSeconds / (1.6 * (1.0 + 1.5 * shake)));
    }

    // The offsets lag behind the envelope, so both must have died away before the work is skipped;
    // otherwise the values would jump back.
    bool idle = jitterEnvelope < 1.0e-4f;
    for (float offset : jitterOffsets)
        idle = idle && std::abs (offset) < 1.0e-5f;
    if (idle)
        return 0.0f;

    const std::uint32_t currentSeed = (std::uint32_t) ctx.seed;
    const float c = 1.0f - (float) std::exp (-k / (0.06 * sampleRate));
    const float a = 0.7f * jitterEnvelope;
    const float b = 0.55f * jitterEnvelope;

    for (size_t i = 0; i < moduleValueRanges.size(); ++i)
    {
        const auto& row = moduleValueRanges[i];
        const auto index = (std::uint32_t) i;
        // This part stays put from one first hit to the next, while the noise below moves with
        // song time.
        const float s = hash01 (((std::uint32_t) jitterKey * 683129967u - index * 1640531535u) ^ currentSeed ^ 0xC4A2u);
        const float n = valueNoise ((double) i * 7.3 + ctx.seconds * 3.5, currentSeed ^ (index + 0xC4B0u));
        const float target = (n * a + 2.0f * s - 1.0f) * (1.0f + 0.8f * shake) * b * (row.maximum - row.minimum);
        jitterOffsets[i] += (target - jitterOffsets[i]) * c;
        // The offset is added to settings that the caller copies afresh for each sub-block, so it
        // does not pile up.
        settings.*(row.field) = juce::jlimit (row.minimum, row.maximum, settings.*(row.field) + jitterOffsets[i]);
    }

    return jitterEnvelope;
}

} // namespace krvn::dsp
