#pragma once

#include "plugins/korvalen/engine/dsp/AntiAliasedTanh.h"
#include "plugins/korvalen/engine/dsp/AutoGain.h"
#include "plugins/korvalen/engine/dsp/KindFade.h"
#include "plugins/korvalen/engine/dsp/Memo.h"
#include "plugins/korvalen/engine/dsp/ModuleBase.h"
#include "plugins/korvalen/engine/dsp/ModuleContext.h"
#include "plugins/korvalen/engine/dsp/ModuleRun.h"
#include "plugins/korvalen/engine/dsp/StateVariableFilter.h"
#include "plugins/korvalen/engine/SoundSettings.h"

#include <cstdint>

namespace krvn::dsp
{

// Resonant state-variable filter with low, band and high cross-faded by kind; the cut-off
// follows the input level (move below 0) or the song position (move above 0).
class FilterModule : public ModuleBase
{
public:
    // Octaves the envelope opens the filter for a move below 0 (0 otherwise).
    static float envelopeOpening (float move, float envelope) noexcept;

    // Audio thread (the host's prepare call): the only call that allocates.
    void prepare (double newSampleRate);
    void reset();
    // count 1..32 samples in place.
    void process (float* left, float* right, int count, const ModuleContext& context,
                  const SoundSettings& settings, float weightStart, float weightEnd);
    // Two filters (two sounds' chains) over sub-blocks of the same count: the very samples and
    // states of a.process and b.process, the two stereo filters and the two envelopes as the
    // lanes of one, so that both go at the pace of one.
    static void processPair (FilterModule& a, const ModuleRun& runA, FilterModule& b, const ModuleRun& runB, int count,
                             const ModuleContext& context);

    float getCutoff() const noexcept { return cutoff; }
    float getResonance() const noexcept { return resonance; }
    bool isDriving() const noexcept { return driving; }
    float getBeatJump() const noexcept { return smoothedJump; }

private:
    friend struct SideBySide<FilterModule>;

    // One block's values.
    struct Plan
    {
        KindFade startFade; // the kind fade at the block's start; `fade` holds its end
        float drive, invDrive;
    };
    // The block's cut-off, filters and plan; false where the module sleeps through it.
    bool begin (Plan& plan, int count, const ModuleContext& context, const SoundSettings& settings, float weightStart,
                float weightEnd);
    // The blocks of `chains` modules (1 or 2), chain c's channels in lanes 2c and 2c + 1.
    template <int chains>
    static void render (FilterModule* const (&modules)[chains], const Plan (&plans)[chains], const ModuleRun (&runs)[chains],
                        int count);

    StateVariableFilter svfLeft, svfRight;
    AntiAliasedTanhPair tanhPair;
    KindFade fade;
    float smoothedFrequency = 0.5f;
    float smoothedMove = 0.0f;
    float envelope = 0.0f;
    float sweepOffset = 0.0f;
    float jumpTarget = 0.0f;
    float smoothedJump = 0.0f;
    float totalOffset = 0.0f;
    std::int64_t lastBeat = -1;
    float cutoff = 894.0f;
    float resonance = 2.2f;
    bool driving = false;
    float envelopeAttack = 1.0f, envelopeRelease = 1.0f;
    AutoGain autoGain;
    // Per-block values of settings that mostly stand still.
    Memo<double> baseMemo;
    Memo<float> driveMemo, glideMemo; // the glide's by block length
};

} // namespace krvn::dsp
