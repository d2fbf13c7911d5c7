#pragma once

#include "plugins/korvalen/engine/dsp/DelayLine.h"
#include "plugins/korvalen/engine/dsp/Memo.h"
#include "plugins/korvalen/engine/dsp/ModuleBase.h"
#include "plugins/korvalen/engine/dsp/ModuleContext.h"
#include "plugins/korvalen/engine/SoundSettings.h"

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

    Channel channels[2];
    float smoothedKind = -1.0f;
};

} // namespace krvn::dsp
