/*
 * Blends two sounds into a pair of records, one per chain, plus eight module weights.
 * blendSettings walks a table of member pointers, so a module's continuous fields are interpolated
 * and its stepped fields are carried over whole. Its return value says whether the two records
 * differ in chain order or in a stepped field of a module that both sounds have on. blendToNearest
 * runs the same blend and keeps one record, while BlendInputs remembers the last inputs so a
 * caller can skip an identical blend.
 */
#include "plugins/korvalen/engine/morph/SoundBlend.h"

#include <cstring>

namespace krvn
{

const ModuleFields& getModuleFields (int moduleNumber)
{
    using S = SoundSettings;
    // The row index is the module number. Unused slots hold nullptr, so loops must stop at the
    // counts.
    static const std::array<ModuleFields, 8> rows { {
        { 2, { &S::tapeDrive, &S::tapeWear }, 1, { &S::tapeAge, nullptr } },
        { 2, { &S::squashAmount, &S::squashPump }, 1, { &S::squashType, nullptr } },
        { 1, { &S::phaseDepth, nullptr }, 2, { &S::phaseRate, &S::phaseType } },
        { 2, { &S::filterFreq, &S::filterMove }, 2, { &S::filterRate, &S::filterType } },
        { 1, { &S::echoRepeats, nullptr }, 2, { &S::echoTime, &S::echoStereo } },
        { 2, { &S::spaceSize, &S::spaceMix }, 1, { &S::spaceType, nullptr } },
        { 1, { &S::panWidth, nullptr }, 2, { &S::panRate, &S::panShape } },
        { 2, { &S::rotorDrive, &S::rotorBalance }, 1, { &S::rotorSpeed, nullptr } },
    } };
    return rows[(size_t) juce::jlimit (0, 7, moduleNumber)];
}

} // namespace krvn

namespace krvn::dsp
{

bool blendSettings (const SoundSettings& edited, const SoundSettings& other, float x, float* weights,
                    SoundSettings& outEdited, SoundSettings& outOther) noexcept
{
    const float a = juce::jlimit (0.0f, 1.0f, x);
    auto lerp = [a] (float e, float o) { return e + (o - e) * a; };

    // A module on in the edited sound alone has weight 0.75 at x = 0.25. The weights are written
    // before the early return, so they are valid at x = 0 too.
    for (int m = 0; m < 8; ++m)
        weights[m] = lerp (edited.isModuleOn (m) ? 1.0f : 0.0f, other.isModuleOn (m) ? 1.0f : 0.0f);

    outEdited = edited;
    // Both records start from the edited sound, so whatever is not overwritten below stays the
    // edited sound's in both.
    outOther = edited;
    if (a <= 0.0f)
        return false;

    bool differ = edited.order != other.order;

    for (int m = 0; m < 8; ++m)
    {
        const bool e = edited.isModuleOn (m);
        const bool o = other.isModuleOn (m);
        const SoundSettings* source = nullptr;
        // A module on in one sound keeps that sound's values while its weight fades: filterFreq
        // 0.8 (on) against 0.2 (off) stays 0.8 at x = 0.5. At x = 1 an edited-only module has
        // weight 0, so it takes the other sound's values instead.
        if (e && ! o)
            source = a < 1.0f ? &edited : nullptr;
        else if (o && ! e)
            source = &other;

        const auto& fields = getModuleFields (m);
        for (int f = 0; f < fields.numContinuous; ++f)
        {
            const auto field = fields.continuous[(size_t) f];
            const float value = source != nullptr ? source->*field : lerp (edited.*field, other.*field);
            outEdited.*field = value;
            outOther.*field = value;
        }

        for (int f = 0; f < fields.numStepped; ++f)
        {
            const auto field = fields.stepped[(size_t) f];
            if (source != nullptr)
            {
                outEdited.*field = source->*field;
                outOther.*field = source->*field;
            }
            else
            {
                outEdited.*field = edited.*field;
                outOther.*field = other.*field;
            }
            // A module on in one sound has the same stepped values in both records, so it cannot
            // set them apart.
            if (e && o && edited.*field != other.*field)
                differ = true;
        }

        outOther.moduleOn (m) = o;
    }

    const float kaputt = lerp (edited.kaputt, other.kaputt);
    outEdited.kaputt = outOther.kaputt = kaputt;

    // Without mixMorph both records keep the edited sound's mix.
    if (edited.mixMorph)
        outEdited.mix = outOther.mix = lerp (edited.mix, other.mix);

    outOther.accidents = other.accidents;
    outOther.order = other.order;
    return differ;
}

bool BlendInputs::unchanged (const SoundSettings& edited, const SoundSettings& other, float x) noexcept
{
    // Byte for byte: a record's padding may differ where its values do not, which only costs a
    // blend, while equal bytes are equal values (a -0 told from a 0, a NaN from nothing).
    const bool same = known && std::memcmp (&lastEdited, &edited, sizeof edited) == 0
                      && std::memcmp (&lastOther, &other, sizeof other) == 0
                      && std::memcmp (&lastX, &x, sizeof x) == 0;
    if (! same)
    {
        lastEdited = edited;
        lastOther = other;
        lastX = x;
        known = true;
    }
    return same;
}

SoundSettings blendToNearest (const SoundSettings& edited, const SoundSettings& other, float x, float* weights) noexcept
{
    SoundSettings outEdited, outOther;
    blendSettings (edited, other, x, weights, outEdited, outOther);
    // At exactly 0.5 the other sound's record wins.
    return juce::jlimit (0.0f, 1.0f, x) >= 0.5f ? outOther : outEdited;
}

} // namespace krvn::dsp
