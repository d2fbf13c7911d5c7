/*
 * Works out what a morph between the live parameters and a second stored sound looks like right
 * now, and steers its automatic movement. The getters for values, fields, module weights and order
 * go through getMorphedSettings, which takes its position from getDisplayMorph, so they share one
 * way of blending. The second sound is read under otherSoundLock, while pin, free run and origin
 * reach the engine as relaxed atomics.
 */
#include "plugins/korvalen/processor/KorvalenProcessor.h"

#include "plugins/korvalen/engine/morph/SoundBlend.h"
#include "plugins/korvalen/presets/SoundText.h"

#include <cmath>

float KorvalenProcessor::getDisplayMorph() const
{
    {
        const juce::ScopedLock sl (otherSoundLock);
        if (! hasOtherSound)
            return 0.0f;
    }

    const bool automatic = parameters.getRawParameterValue ("morphAuto")->load() > 0.5f;
    const float position = automatic ? krvn::dsp::EngineReadout::load (engine.readout.morph)
                                     : parameters.getRawParameterValue ("morph")->load();
    const float t = juce::jlimit (0.0f, 1.0f, position);
    // The result counts from the live sound towards the other one. In slot 1 the live sound is the
    // B end, so a position of 0.25 becomes 0.75.
    return presetManager.getSlot() == 1 ? 1.0f - t : t;
}

krvn::SoundSettings KorvalenProcessor::getMorphedSettings (float* weights) const
{
    const float t = getDisplayMorph();
    krvn::SoundSettings other;
    {
        // The lock covers just the copy; the blend then runs on the local one without holding up
        // other users of the lock.
        const juce::ScopedLock sl (otherSoundLock);
        other = otherSound;
    }
    return krvn::dsp::blendToNearest (readSoundSettings(), other, t, weights);
}

float KorvalenProcessor::getMorphedModuleWeight (int moduleNumber) const
{
    float weights[8] {};
    getMorphedSettings (weights);
    return weights[juce::jlimit (0, 7, moduleNumber)];
}

float KorvalenProcessor::getMorphedValue (const juce::String& id) const
{
    float weights[8] {};
    const auto morphed = getMorphedSettings (weights);
    // Continuous fields are tried first, then stepped ones. An ID that is neither reads its raw,
    // unmorphed parameter, and an unknown ID gives 0.
    if (auto* f = krvn::findContinuousSettingField (id))
        return morphed.*(f->field);
    if (auto* s = krvn::findSteppedSettingField (id))
        return (float) (morphed.*(s->field));
    if (auto* raw = parameters.getRawParameterValue (id))
        return raw->load();
    return 0.0f;
}

int KorvalenProcessor::getMorphedIntValue (const juce::String& id) const { return juce::roundToInt (getMorphedValue (id)); }

float KorvalenProcessor::getMorphedField (float krvn::SoundSettings::*field) const
{
    float weights[8] {};
    return getMorphedSettings (weights).*field;
}

int KorvalenProcessor::getMorphedOrder() const
{
    float weights[8] {};
    return getMorphedSettings (weights).order;
}

// Returns 0 when automatic is off, 2 when it is held and 1 when it runs. Held means pinned at an
// end, or a host position that is valid but not playing while free run is off.
int KorvalenProcessor::getMorphAutoState() const
{
    if (! (parameters.getRawParameterValue ("morphAuto")->load() > 0.5f))
        return 0;
    const int holdEnd = engine.autoHoldEnd.load (std::memory_order_relaxed);
    const bool valid = krvn::dsp::EngineReadout::load (engine.readout.ppqValid);
    const bool playing = krvn::dsp::EngineReadout::load (engine.readout.isPlaying);
    if (holdEnd == 0 || holdEnd == 1 || (valid && ! playing && ! engine.autoFreeRun.load (std::memory_order_relaxed)))
        return 2;
    return 1;
}

void KorvalenProcessor::setAutoOrigin (double origin)
{
    if (! std::isfinite (origin))
        origin = 0.0;
    // An origin of 0 is kept as a missing property, while the engine still receives the 0.
    if (origin != 0.0)
        stateProperties.set ("autoOrigin", origin);
    else
        stateProperties.remove ("autoOrigin");
    engine.autoOrigin.store (origin, std::memory_order_relaxed);
}

void KorvalenProcessor::setParameterValue (const juce::String& id, float plainValue)
{
    auto* parameter = parameters.getParameter (id);
    if (parameter == nullptr || ! std::isfinite (plainValue))
        return;
    // The checks above must return before this point, or a gesture would be left open in the host.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (krvn::presets::toNormalisedSnapped (*parameter, plainValue));
    parameter->endChangeGesture();
}

bool KorvalenProcessor::pinMorphAuto (int end)
{
    // Values other than 1 pin to end 0.
    const int pinned = end == 1 ? 1 : 0;
    engine.autoHoldEnd.store (pinned, std::memory_order_relaxed);
    return pinned == 1;
}

// -1 matches neither end, so getMorphAutoState stops seeing a pin.
void KorvalenProcessor::releaseMorphAuto() { engine.autoHoldEnd.store (-1, std::memory_order_relaxed); }

void KorvalenProcessor::startMorphAutoFreeRun()
{
    // A pin left in place would keep getMorphAutoState at 2 even in free run.
    engine.autoHoldEnd.store (-1, std::memory_order_relaxed);
    engine.autoFreeRun.store (true, std::memory_order_relaxed);
}

void KorvalenProcessor::stopMorphAutoFreeRun()
{
    engine.autoHoldEnd.store (-1, std::memory_order_relaxed);
    engine.autoFreeRun.store (false, std::memory_order_relaxed);
}
