#pragma once

#include "plugins/korvalen/engine/dsp/AntiAliasedTanh.h"
#include "plugins/korvalen/engine/dsp/Memo.h"
#include "plugins/korvalen/engine/dsp/AutoGain.h"
#include "plugins/korvalen/engine/dsp/ModuleBase.h"
#include "plugins/korvalen/engine/dsp/ModuleContext.h"
#include "plugins/korvalen/engine/dsp/ModuleRun.h"
#include "plugins/korvalen/engine/dsp/OnePole.h"
#include "plugins/korvalen/engine/SoundSettings.h"

namespace krvn::dsp
{

// Stereo-linked feed-forward compressor (Opto, FET, Tube) with a saturating output stage.
class SquashModule : public ModuleBase
{
public:
    // One block's settings, from the smoothed kind (0..2), amount, pump and kaputt.
    struct Design
    {
        float ratio, slope;
        float attackMs, releaseMs, slowReleaseMs;
        float thresholdDb, kneeDb;
        float driveDb, saturationMix, bias, tubeFactor;
    };
    static Design design (float kind, float amount, float pump, float kaputt) noexcept;

    // Static curve: reduction in dB for a level x dB above the threshold.
    static float gainReduction (float x, float slope, float kneeDb, float tubeFactor) noexcept;

    // Audio thread (the host's prepare call): the only call that allocates.
    void prepare (double newSampleRate);
    void reset();
    // count 1..32 samples in place.
    void process (float* left, float* right, int count, const ModuleContext& context,
                  const SoundSettings& settings, float weightStart, float weightEnd);
    // Two squashes (two sounds' chains) over sub-blocks of the same count: the very samples and
    // states of a.process and b.process, the two detectors stepped in one loop, so that their
    // chains of dependent steps overlap.
    static void processPair (SquashModule& a, const ModuleRun& runA, SquashModule& b, const ModuleRun& runB, int count,
                             const ModuleContext& context);

    float getGainReduction() const noexcept { return reduction; }

private:
    friend struct SideBySide<SquashModule>;

    // One block's values, from the design and the memos.
    struct Plan
    {
        float attack, fastRelease, slowRelease;
        float thresholdDb, halfKnee, quietBound;
        float driveGain, tanhBias;
    };
    // The block's design, plan and auto-gain step; false where the module sleeps through it.
    bool begin (Plan& plan, int count, const ModuleContext& context, const SoundSettings& settings, float weightStart,
                float weightEnd);
    // The blocks of `chains` modules (1 or 2), their detectors side by side.
    template <int chains>
    static void render (SquashModule* const (&modules)[chains], const Plan (&plans)[chains], const ModuleRun (&runs)[chains],
                        int count);

    float reduction = 0.0f; // dB
    // Per-block values of settings that mostly stand still.
    Memo<float> attackMemo, fastReleaseMemo, slowReleaseMemo, driveGainMemo, tanhBiasMemo, quietBoundMemo;
    float smoothedKind = -1.0f;
    // The last block's design and what it was worked out from.
    float designedFrom[4] { -1.0f, -1.0f, -1.0f, -1.0f };
    Design designed {};
    AntiAliasedTanhPair tanhPair;
    OnePole dcLeft, dcRight;
    AutoGain autoGain;
};

} // namespace krvn::dsp
