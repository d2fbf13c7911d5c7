#include "plugins/korvalen/engine/rotor/RotorModule.h"

#include "plugins/korvalen/engine/dsp/Random.h"

#include <algorithm>
#include <iterator>

namespace krvn::dsp
{

RotorSettings RotorModule::makeSettings (const SoundSettings& sound, const ModuleContext& context) noexcept
{
    RotorSettings r;
    r.speedMode = std::clamp (sound.rotorSpeed, 0, 2);
    r.drive = std::clamp (sound.rotorDrive + 0.4f * context.kaputt, 0.0f, 1.0f);
    r.balance = std::clamp (sound.rotorBalance, -1.0f, 1.0f);
    // An accident slows both rotors; kaputt makes their speeds wander.
    const float s = (1.0f - 0.8f * context.accidentIntensity)
                    * (1.0f + 0.35f * context.kaputt
                                  * valueNoise (0.7 * context.seconds, static_cast<std::uint32_t> (context.seed) ^ 0x50u));
    r.hornSlowSpeed = 46.0f * s;
    r.hornFastSpeed = 410.0f * s;
    r.drumSlowSpeed = 41.0f * s;
    r.drumFastSpeed = 400.0f * s;
    return r;
}

void RotorModule::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    cabinet.prepare (sampleRate);
    reset();
}

void RotorModule::reset()
{
    resetSpread();
    clearing.finish();
}

void RotorModule::resetSpread()
{
    std::fill (std::begin (dryRingLeft), std::end (dryRingLeft), 0.0f);
    std::fill (std::begin (dryRingRight), std::end (dryRingRight), 0.0f);
    ringIndex = 0;
    cabinet.queueLineClears (clearing);
    cabinet.update (settings);
    cabinet.restart();
    displayValue = 0.0f;
}

void RotorModule::process (float* left, float* right, int n, const ModuleContext& context,
                           const SoundSettings& sound, float weightStart, float weightEnd)
{
    if (n > 32)
    {
        // The interface promises sub-blocks of at most 32; take longer ones in slices anyway.
        for (int start = 0; start < n; start += 32)
        {
            const int k = std::min (32, n - start);
            const float w0 = weightAt (weightStart, weightEnd, start, n);
            const float w1 = weightAt (weightStart, weightEnd, start + k, n);
            process (left + start, right + start, k, context, sound, w0, w1);
        }
        return;
    }
    if (! sleepsThrough (weightStart, weightEnd))
    {
        processToPreamp (left, right, n, context, sound);
        cabinet.runPreamp();
        processFromPreamp (left, right, n, weightStart, weightEnd);
        return;
    }
    if (! asleep)
        cabinet.queueLineClears (clearing);
    asleep = true;
    float dryLeft[32], dryRight[32];
    delayDry (left, right, n, dryLeft, dryRight);
    std::copy_n (dryLeft, n, left);
    std::copy_n (dryRight, n, right);
}

void RotorModule::processToPreamp (const float* left, const float* right, int n, const ModuleContext& context,
                                   const SoundSettings& sound)
{
    settings = makeSettings (sound, context);
    // Waking, not falling asleep, resets the cabinet: the rotors start at their target speeds.
    // Its lines were queued for zeroing when it fell asleep (or its chain did).
    if (asleep)
    {
        clearing.finish();
        cabinet.update (settings);
        cabinet.restart();
    }
    cabinet.update (settings);
    cabinet.processToPreamp (left, right, n);
}

void RotorModule::processFromPreamp (float* left, float* right, int n, float weightStart, float weightEnd)
{
    cabinet.processFromPreamp (scratchLeft, scratchRight);
    displayValue = static_cast<float> (cabinet.getHornPhase() / 6.283185307179586);
    asleep = false;

    float dryLeft[32], dryRight[32];
    delayDry (left, right, n, dryLeft, dryRight);
    for (int i = 0; i < n; ++i)
    {
        const float w = weightAt (weightStart, weightEnd, i, n);
        left[i] = dryLeft[i] + w * (0.6f * scratchLeft[i] - dryLeft[i]);
        right[i] = dryRight[i] + w * (0.6f * scratchRight[i] - dryRight[i]);
    }
}

void RotorModule::delayDry (const float* left, const float* right, int n, float* dryLeft, float* dryRight) noexcept
{
    // The rings first, so that the blend is then a straight pass over the sub-block. A sample's dry
    // value is the input four samples before it: the ring's for the first four, the sub-block's
    // own after them; the ring then keeps the sub-block's last sixteen.
    const int fromRing = std::min (n, latencySamples);
    for (int i = 0; i < fromRing; ++i)
    {
        dryLeft[i] = dryRingLeft[(ringIndex + i - latencySamples) & 15];
        dryRight[i] = dryRingRight[(ringIndex + i - latencySamples) & 15];
    }
    std::copy (left, left + n - fromRing, dryLeft + fromRing);
    std::copy (right, right + n - fromRing, dryRight + fromRing);
    for (int i = std::max (0, n - 16); i < n; ++i)
    {
        dryRingLeft[(ringIndex + i) & 15] = left[i];
        dryRingRight[(ringIndex + i) & 15] = right[i];
    }
    ringIndex = (ringIndex + n) & 15;
}

} // namespace krvn::dsp
