#pragma once

#include "plugins/korvalen/engine/dsp/DelayLine.h"
#include "plugins/korvalen/engine/dsp/Memo.h"
#include "plugins/korvalen/engine/dsp/ModuleBase.h"
#include "plugins/korvalen/engine/dsp/ModuleContext.h"
#include "plugins/korvalen/engine/dsp/ModuleRun.h"
#include "plugins/korvalen/engine/SoundSettings.h"

#include <xmmintrin.h>

namespace krvn::dsp
{

// Six-stage phaser and feedback flanger, cross-faded by kind, swept by one tempo-locked sweep
// whose phase is the song position (right a quarter cycle after left).
class PhaseModule : public ModuleBase
{
public:
    // Audio thread (the host's prepare call): the only call that allocates.
    void prepare (double newSampleRate);
    void reset();
    // count 1..32 samples in place.
    void process (float* left, float* right, int count, const ModuleContext& context,
                  const SoundSettings& settings, float weightStart, float weightEnd);
    // Two phases (two sounds' chains) over sub-blocks of the same count: the very samples and
    // states of a.process and b.process. Where both hear the phaser alone, their four channels'
    // all-pass chains run as the lanes of one, so that both go at the pace of one.
    static void processPair (PhaseModule& a, const ModuleRun& runA, PhaseModule& b, const ModuleRun& runB, int count,
                             const ModuleContext& context);

    float getSweep (int channel) const noexcept { return channels[channel & 1].sweep; }
    float getKind() const noexcept { return smoothedKind; }

private:
    struct Channel
    {
        float allPass[6] {};
        float feedback = 0.0f;
        float coefficientStart = 0.0f, coefficientEnd = 0.0f;
        DelayLine line;
        float flangerStart = 0.0f, flangerEnd = 0.0f;
        float sweep = 0.0f;
        float sweepStart = 0.0f; // the block's first sweep, the last block's end unless fresh
        // Both curves of the sweep, worked out for the blocks that hear them.
        Memo<float> coefficients, flangerDelays;

        void clear() noexcept;
    };

    // One block's values, from its settings and the sweep's move.
    struct Plan
    {
        float ks, ke; // the kind fade's ends
        float phaserFeedback, flangerFeedback, wetAmount;
        bool flangerHeard;
    };
    // The block's sweep, curves and plan; false where the module sleeps through it. A sister
    // that began the same block under the same context lends what she worked out from the same
    // values: the sweep's targets and curves (two sounds at one rate sweep alike).
    bool begin (Plan& plan, int count, const ModuleContext& context, const SoundSettings& settings, float weightStart,
                float weightEnd, const PhaseModule* sister = nullptr);
    void render (const Plan& plan, float* left, float* right, int count, float weightStart, float weightEnd);

    // The all-passes' states of the channels in a vector's lanes, and their coefficients' ramps.
    struct Lanes
    {
        __m128 allPass[6], feedback, coefficientStart, coefficientSlope, phaserFeedback;

        // The phaser's output u at fraction h of the block for the lanes' input, the states moved
        // on. Inlined, the states stay in registers through a block.
        inline __attribute__ ((always_inline)) __m128 step (__m128 input, float h) noexcept;
    };

    Channel channels[2];
    float smoothedKind = -1.0f;
    // The last block's sweep position in cycles, the offset on it and the channels' targets.
    double sweepCycles = 0.0;
    float sweepOffset = 0.0f;
    float sweepTargets[2] {};
};

} // namespace krvn::dsp
