/*
 * Checks how two sounds are blended into settings for two chains, and when a blend already worked
 * out still stands. The blend tests start from default sounds, change a few fields and look at the
 * module weights, both results and the returned flag, which tells whether the chains differ. The
 * last test drives BlendInputs, where a call compares its inputs with those of the call before and
 * also keeps them, so the order of its checks matters.
 */
#include "plugins/korvalen/engine/morph/SoundBlend.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using krvn::SoundSettings;

TEST (KorvalenSoundBlend, NoOtherWeightGivesTheEditedSoundTwice)
{
    SoundSettings edited, other;
    other.order = 500;
    other.tapeDrive = 0.9f;
    other.filterOn = true;
    float weights[8];
    SoundSettings a, b;
    // The flag stays false although the orders differ: at weight 0 both results are the edited
    // sound.
    EXPECT_FALSE (krvn::dsp::blendSettings (edited, other, 0.0f, weights, a, b));
    EXPECT_EQ (a.tapeDrive, edited.tapeDrive);
    EXPECT_EQ (b.tapeDrive, edited.tapeDrive);
    EXPECT_EQ (b.order, edited.order);
    EXPECT_EQ (weights[3], 0.0f);
    EXPECT_EQ (weights[0], 1.0f);
}

TEST (KorvalenSoundBlend, AModuleOnOnlyInTheOtherSoundPlaysItsValues)
{
    SoundSettings edited, other;
    other.filterOn = true;
    other.filterFreq = 0.9f;
    other.filterType = 2;
    float weights[8];
    SoundSettings a, b;
    krvn::dsp::blendSettings (edited, other, 0.3f, weights, a, b);
    // Slot 3 is the filter, off in the edited sound, so its weight is 0.7 * 0 + 0.3 * 1 = 0.3.
    // Frequency and type come whole from the other sound.
    EXPECT_FLOAT_EQ (weights[3], 0.3f);
    EXPECT_EQ (a.filterFreq, 0.9f);
    EXPECT_EQ (b.filterFreq, 0.9f);
    EXPECT_EQ (a.filterType, 2);
    EXPECT_FALSE (a.filterOn);
    EXPECT_TRUE (b.filterOn);
}

TEST (KorvalenSoundBlend, ModuleOnlyInTheEditedSoundEndsAtTheOtherValues)
{
    SoundSettings edited, other;
    other.tapeOn = false;
    other.tapeDrive = 0.8f;
    float weights[8];
    SoundSettings a, b;
    krvn::dsp::blendSettings (edited, other, 1.0f, weights, a, b);
    // The tape is on by default and off in the other sound, so its weight has run down to 0 here,
    // yet its drive still arrives at the other's 0.8.
    EXPECT_EQ (weights[0], 0.0f);
    EXPECT_FLOAT_EQ (a.tapeDrive, 0.8f);
}

TEST (KorvalenSoundBlend, ChainsDifferOnOrderOrASharedSteppedValue)
{
    struct Case
    {
        const char* name;
        void (*change) (SoundSettings&);
        bool differ;
    };
    // A stepped value splits the chains only if its module is on in both sounds; the filter is off
    // in both by default, so its type doesn't count.
    const Case cases[] = {
        { "same sound", [] (SoundSettings&) {}, false },
        { "continuous only", [] (SoundSettings& s) { s.spaceMix = 0.9f; }, false },
        { "order", [] (SoundSettings& s) { s.order = 200; }, true },
        { "stepped on a shared module", [] (SoundSettings& s) { s.echoTime = 2; }, true },
        { "stepped on a module off in both", [] (SoundSettings& s) { s.filterType = 0; }, false },
        { "accidents", [] (SoundSettings& s) { s.accidents = 2; }, false },
    };
    for (const auto& c : cases)
    {
        SoundSettings edited, other;
        c.change (other);
        float weights[8];
        SoundSettings a, b;
        EXPECT_EQ (krvn::dsp::blendSettings (edited, other, 0.5f, weights, a, b), c.differ) << c.name;
    }
}

TEST (KorvalenSoundBlend, MixMovesOnlyWithMixMorph)
{
    SoundSettings edited, other;
    other.mix = 0.0f;
    float weights[8];
    EXPECT_EQ (krvn::dsp::blendToNearest (edited, other, 0.5f, weights).mix, 1.0f);
    edited.mixMorph = true;
    // Halfway from the default mix of 1 to 0. The kaputt check below starts from a default of
    // 0.15: 0.15 + 0.5 * (0.55 - 0.15) = 0.35.
    EXPECT_FLOAT_EQ (krvn::dsp::blendToNearest (edited, other, 0.5f, weights).mix, 0.5f);
    other.kaputt = 0.55f;
    EXPECT_FLOAT_EQ (krvn::dsp::blendToNearest (edited, other, 0.5f, weights).kaputt, 0.35f);
}
} // namespace

namespace
{
TEST (KorvalenSoundBlend, LastInputsAreKnownOnlyWhileEveryValueStands)
{
    // A blend kept while any value moved would play a stale sound: every field of either sound,
    // the weight, a sign of zero and a NaN must each count as a change, and only the very same
    // inputs as none.
    using krvn::dsp::BlendInputs;
    const SoundSettings edited, other;
    BlendInputs inputs;
    EXPECT_FALSE (inputs.unchanged (edited, other, 0.5f)) << "nothing known yet";
    EXPECT_TRUE (inputs.unchanged (edited, other, 0.5f));

    EXPECT_FALSE (inputs.unchanged (edited, other, 0.25f));
    EXPECT_TRUE (inputs.unchanged (edited, other, 0.25f));
    // The step from -0.0 to 0.0 must count too, though == holds them equal.
    EXPECT_FALSE (inputs.unchanged (edited, other, -0.0f));
    EXPECT_FALSE (inputs.unchanged (edited, other, 0.0f));
    EXPECT_FALSE (inputs.unchanged (edited, other, std::numeric_limits<float>::quiet_NaN()));

    const auto changes = [&] (auto change) {
        for (const int side : { 0, 1 })
        {
            // Only one side is changed at a time. The primed inputs must then report a change, no
            // change on the repeat, and a change again on going back.
            SoundSettings a = edited, b = other;
            change (side == 0 ? a : b);
            BlendInputs fresh;
            fresh.unchanged (edited, other, 0.5f);
            if (fresh.unchanged (a, b, 0.5f))
                return false;
            if (! fresh.unchanged (a, b, 0.5f) || fresh.unchanged (edited, other, 0.5f))
                return false;
        }
        return true;
    };
    for (const auto& field : krvn::getContinuousSettingFields())
        EXPECT_TRUE (changes ([&field] (SoundSettings& s) { s.*(field.field) += 0.125f; })) << field.id;
    // For a field at 0 this flips nothing but the sign bit, which the sum above can't test.
    for (const auto& field : krvn::getContinuousSettingFields())
        EXPECT_TRUE (changes ([&field] (SoundSettings& s) { s.*(field.field) = -(s.*(field.field)); })) << field.id << " sign";
    for (const auto& field : krvn::getSteppedSettingFields())
        EXPECT_TRUE (changes ([&field] (SoundSettings& s) { s.*(field.field) += 1; })) << field.id;
    for (int m = 0; m < 8; ++m)
        EXPECT_TRUE (changes ([m] (SoundSettings& s) { s.moduleOn (m) = ! s.moduleOn (m); })) << "module " << m;
    EXPECT_TRUE (changes ([] (SoundSettings& s) { s.mixMorph = ! s.mixMorph; }));
    EXPECT_TRUE (changes ([] (SoundSettings& s) { s.solo = 3; }));

    inputs.forget();
    EXPECT_FALSE (inputs.unchanged (edited, other, 0.5f));
}
} // namespace
